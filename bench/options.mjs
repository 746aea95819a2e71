// The benchmarks' command-line options: `--name value`, or the fallback when it is not given.
export function option(name, fallback) {
  const argv = process.argv.slice(2);
  const i = argv.indexOf(name);
  return i >= 0 ? argv[i + 1] : fallback;
}
