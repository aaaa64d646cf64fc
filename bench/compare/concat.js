function main(count) {
  let s = "";
  for (let i = 1; i <= count; i++) {
    s = s + "x";
  }
  console.log(s.length);
}
main(Number(process.argv[2]));
