import re

text = b"lorem ipsum dolor sit amet, " * 37449
s, n = re.subn(rb"[A-Za-z]+", rb"\g<0>\g<0>", text)
print(n)
