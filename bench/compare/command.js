const start = performance.now();
function main() {
  for (let i = 1; i <= 10000000; i++) {
    Math.abs(i);
  }
  console.log("done");
}
main();
console.log((performance.now() - start) / 1000);
