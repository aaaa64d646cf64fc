import sys

def main(count):
    s = ""
    for i in range(1, count + 1):
        s = s + "x"
    print(len(s))

main(int(sys.argv[1]))
