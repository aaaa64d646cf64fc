const start = performance.now();
function main(count) {
  let s = "";
  for (let i = 1; i <= count; i++) {
    s = s + "x";
  }
  console.log(s.length);
}
main(Number(process.argv[2]));
console.log((performance.now() - start) / 1000);
