function main() {
  const t = new Map();
  for (let i = 1; i <= 1000000; i++) {
    t.set(i, i);
  }
  let s = 0;
  for (let i = 1; i <= 1000000; i++) {
    s = s + t.get(i);
  }
  console.log(s);
}
main();
