const start = performance.now();
function main() {
  const t = [];
  for (let i = 1; i <= 1000000; i++) {
    t[i] = i;
  }
  let s = 0;
  for (let i = 1; i <= 1000000; i++) {
    s = s + t[i];
  }
  console.log(s);
}
main();
console.log((performance.now() - start) / 1000);
