text = b"abcdefghi," * 104858
t = text.split(b",")
print(len(t))
