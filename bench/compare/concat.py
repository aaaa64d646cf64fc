import sys
import time

start = time.perf_counter()

def main(count):
    s = ""
    for i in range(1, count + 1):
        s = s + "x"
    print(len(s))

main(int(sys.argv[1]))
print(time.perf_counter() - start)
