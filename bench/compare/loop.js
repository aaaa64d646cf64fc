const start = performance.now();
function main() {
  let s = 0;
  for (let i = 1; i <= 10000000; i++) {
    s = s + i;
  }
  console.log(s);
}
main();
console.log((performance.now() - start) / 1000);
