import time

start = time.perf_counter()

def main():
    for i in range(1, 10000001):
        abs(i)
    print("done")

main()
print(time.perf_counter() - start)
