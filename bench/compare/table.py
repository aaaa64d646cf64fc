import time

start = time.perf_counter()

def main():
    t = {}
    for i in range(1, 1000001):
        t[i] = i
    s = 0
    for i in range(1, 1000001):
        s = s + t[i]
    print(s)

main()
print(time.perf_counter() - start)
