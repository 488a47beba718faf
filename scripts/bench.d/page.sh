# shellcheck shell=bash
# page: the status page and its pieces at 100,000 and 1,000,000 volumes:
# bytes and time of GET /, /api/overview, /api/panel (a full panel of
# 100 x 100 cells), /api/find and /api/pending, each next to /healthz on
# the same server in the same round (the status server's own floor), and
# each piece's time at 1,000,000 volumes over its time at 100,000. Sourced
# by scripts/bench.
page_calls=20
progress "page: the status page and its pieces at 100,000 and 1,000,000 volumes, $rounds rounds of $page_calls calls each, next to /healthz"
page_times=$out/page.txt
: >"$page_times"
page_paths=(/healthz / /api/overview "/api/panel?lsm=0,0&panel=1" "/api/find?label=V01234" /api/pending)
for n in 100000 1000000; do
  inventory_of "$n" >/dev/null
  start_ssisim --inventory "$out/inventory_$n.txt" --http 0
  for r in $(seq "$rounds"); do
    for path in "${page_paths[@]}"; do
      # The median of the calls' seconds, and the bytes of the last.
      page_urls=()
      for _ in $(seq "$page_calls"); do page_urls+=(-o /dev/null "http://127.0.0.1:$ssisim_http_port$path"); done
      curl -s -w '%{size_download} %{time_total}\n' "${page_urls[@]}" | sort -k2 -g | awk -v n="$n" -v r="$r" -v p="$path" '
        { b = $1; t[NR] = $2 } END { printf "%s\t%s\t%s\t%s\t%.3f\n", n, r, p, b, 1000 * t[int((NR + 1) / 2)] }' \
        >>"$page_times"
    done
  done
  stop_ssisim
done
# page_ms N PATH: each round's median ms; page_bytes N PATH: the bytes.
page_ms() { awk -F '\t' -v n="$1" -v p="$2" '$1 == n && $3 == p { print $2, $5 }' "$page_times"; }
page_bytes() { awk -F '\t' -v n="$1" -v p="$2" '$1 == n && $3 == p { b = $4 } END { print b }' "$page_times"; }
for path in "${page_paths[@]:1}"; do
  for n in 100000 1000000; do
    size=100,000
    [[ $n == 1000000 ]] && size=1,000,000
    read -r lo mid hi < <(page_ms "$n" "$path" | cut -d' ' -f2 | min_median_max)
    read -r rlo rmid rhi < <(join <(page_ms "$n" "$path" | sort) <(page_ms "$n" /healthz | sort) |
      awk '{ print $2 / $3 }' | min_median_max)
    row "page" "GET $path at $size volumes" "$mid" "ms" \
      "median of $rounds rounds of $page_calls; min $lo, max $hi; $(page_bytes "$n" "$path") bytes; / healthz $rlo/$rmid/$rhi"
  done
  read -r lo mid hi < <(join <(page_ms 1000000 "$path" | sort) <(page_ms 100000 "$path" | sort) |
    awk '{ print $2 / $3 }' | min_median_max)
  row "page" "GET $path, 1,000,000 / 100,000 volumes" "$mid" "x" "round by round, min/median/max $lo/$mid/$hi"
done
