const start = performance.now();
function main(count) {
  let t = [];
  let a = 12345;
  let b = 6789;
  for (let i = 0; i < 1000000; i++) {
    a = (a * 75) % 65537;
    b = (b * 171) % 30269;
    t.push(a * 30269 + b);
  }
  for (let j = 0; j < count; j++) {
    t.sort((x, y) => x - y);
  }
  console.log(t[0] + t[999999]);
}
main(Number(process.argv[2]));
console.log((performance.now() - start) / 1000);
