import sys
import time

start = time.perf_counter()

# Two small generators whose products stay within 32 bits (the player's %
# works on 32-bit integers), combined into one number up to about 2^31.
def main(count):
    t = []
    a = 12345
    b = 6789
    for i in range(1000000):
        a = a * 75 % 65537
        b = b * 171 % 30269
        t.append(float(a * 30269 + b))
    for j in range(count):
        t = sorted(t)
    print(int(t[0] + t[999999]))

main(int(sys.argv[1]))
print(time.perf_counter() - start)
