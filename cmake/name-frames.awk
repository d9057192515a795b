# Names the frames of Wine debugger backtraces that lie in the build's own modules, which carry
# no debug information: "  6 0x... in halvex_tests (+0x1dde) (...)" gets "<= Function+0x1e".
# The module's file is looked up below the build folder; its symbol table (nm) and image base
# (objdump) turn the offset into the function it falls in.
#   awk -v build=<build folder> -v nm=<nm> -v objdump=<objdump> -f name-frames.awk
function hex(s,   i, c, v) {
  v = 0
  s = tolower(s)
  sub(/^0x/, "", s)
  for (i = 1; i <= length(s); i++) {
    c = index("0123456789abcdef", substr(s, i, 1))
    if (c == 0) break
    v = v * 16 + c - 1
  }
  return v
}
function load(mod,   file, cmd, line, f, base, k, type, gap) {
  loaded[mod] = 1
  count[mod] = 0
  cmd = "find '" build "' -maxdepth 3 \\( -iname '" mod ".exe' -o -iname '" mod ".dll' \\) -print -quit"
  cmd | getline file
  close(cmd)
  if (file == "") return
  base = 0
  cmd = objdump " -p '" file "'"
  while ((cmd | getline line) > 0)
    if (line ~ /^ImageBase/) { split(line, f); base = hex(f[2]) }
  close(cmd)
  cmd = nm " -C -n --defined-only '" file "'"
  # "<address> <type> <name>": only code symbols.
  while ((cmd | getline line) > 0) {
    gap = index(line, " ")
    type = substr(line, gap + 1, 1)
    if (type != "T" && type != "t") continue
    k = ++count[mod]
    at[mod, k] = hex(substr(line, 1, gap - 1)) - base
    name[mod, k] = substr(line, gap + 3)
  }
  close(cmd)
}
# The last symbol at or below the offset (the table is sorted by address).
function lookup(mod, off,   lo, hi, mid) {
  if (!(mod in loaded)) load(mod)
  if (count[mod] == 0 || off < at[mod, 1]) return ""
  lo = 1
  hi = count[mod]
  while (lo < hi) {
    mid = int((lo + hi + 1) / 2)
    if (at[mod, mid] <= off) lo = mid; else hi = mid - 1
  }
  return sprintf("%s+0x%x", name[mod, lo], off - at[mod, lo])
}
{
  if (match($0, / in [A-Za-z0-9_.-]+ \(\+0x[0-9a-fA-F]+\)/)) {
    part = substr($0, RSTART + 4, RLENGTH - 5)
    mod = substr(part, 1, index(part, " ") - 1)
    off = hex(substr(part, index(part, "+") + 1))
    if (mod != "ntdll" && mod != "win32u" && mod != "user32" && mod != "kernelbase") {
      sym = lookup(mod, off)
      if (sym != "") $0 = $0 "  <= " sym
    }
  }
  print
}
