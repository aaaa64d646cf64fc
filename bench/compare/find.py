text = b"abcdefgh" * 2097152
print(text.find(b"hgfedcba"))
