# Sourced by the measuring scripts: the CPU a process uses, all its threads counted.

# CPU time of all the process's threads, in nanoseconds.
cpu_ns() {
  local total=0 t
  for t in /proc/"$1"/task/*/schedstat; do
    total=$((total + $(cut -d' ' -f1 "$t" 2>/dev/null || echo 0)))
  done
  echo "$total"
}

# The share of one core the process used over the next few seconds, in percent.
cpu_percent() {  # pid seconds
  local a b
  a=$(cpu_ns "$1")
  sleep "$2"
  b=$(cpu_ns "$1")
  awk -v a="$a" -v b="$b" -v s="$2" 'BEGIN { printf "%.2f", (b - a) / (s * 1e9) * 100 }'
}
