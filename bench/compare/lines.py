import sys
import time

start = time.perf_counter()

def main(name):
    n = 0
    with open(name) as f:
        for line in f:
            n += 1
    print(n)

main(sys.argv[1])
print(time.perf_counter() - start)
