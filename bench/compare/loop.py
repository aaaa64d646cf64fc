import time

start = time.perf_counter()

def main():
    s = 0
    for i in range(1, 10000001):
        s = s + i
    print(s)

main()
print(time.perf_counter() - start)
