#!/usr/bin/env bash
# The starts of tools/stress.sh -s, run on the X server that script starts:
#   stress-starts.sh starts jobs seconds build-dir
# Start n takes the input kind n modulo their number, offscreen in its first
# round over the kinds, on the X server in the next, and so on. Each start has
# a folder of its own (inputs, home, log, output), removed when it passed.
set -euo pipefail

starts=$1
jobs=$2
limit=$3
build=$4
tavix=$build/tavix
samples=$build/samples
for f in "$tavix" "$samples/demo.vdebug" "$samples/demo_rv32.vdebug" "$samples/demo_cortexm_O0.elf" \
  "$samples/demo_rv32_O0.elf"; do
  if [ ! -e "$f" ]; then
    echo "stress: $f is missing (ninja -C $build tavix samples)" >&2
    exit 2
  fi
done
if [ -z "${DISPLAY:-}" ]; then
  echo "stress: no X server (run through tools/stress.sh -s)" >&2
  exit 2
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/stress-starts.XXXXXX")
inputs=$root/inputs
mkdir "$inputs"
cp "$samples/demo.vdebug" "$samples/demo_rv32.vdebug" "$samples/demo_cortexm_O0.elf" "$samples/demo_rv32_O0.elf" "$inputs/"
cd "$inputs"
# The shipped projects end their load with File.Exit; "end" is logged first.
ending='  Util.Log ("end");\n  File.Exit ();'
for p in demo.vdebug demo_rv32.vdebug; do
  grep -q '^ *File\.Open *(' "$p" || { echo "stress: $p opens no program" >&2; exit 2; }
  sed -i "s/^\( *File\.Open *(.*\)$/\1\n$ending/" "$p"
done
# The options of the command line become the first commands of this project.
printf 'void OnProjectLoad (void) {\n%b\n}\n' "$ending" > exit.vdebug
opens() {   # device, program: a project that selects the one and opens the other
  printf 'void OnProjectLoad (void) {\n  Project.SetDevice ("%s");\n  File.Open ("%s");\n%b\n}\n' "$1" "$2" "$ending"
}
opens SIM-CM4 missing.elf > opens_missing.vdebug
opens SIM-CM4 truncated.elf > opens_truncated.vdebug
opens SIM-CM4 demo_rv32_O0.elf > opens_other_core.vdebug
opens SIM-CM4 bad_header.elf > opens_bad_header.vdebug
size=$(stat -c %s demo_cortexm_O0.elf)
head -c $((size / 2)) demo_cortexm_O0.elf > truncated.elf
# The identification stays; the rest of the header points far beyond the file.
cp demo_cortexm_O0.elf bad_header.elf
head -c 36 /dev/zero | tr '\0' '\377' | dd of=bad_header.elf bs=1 seek=16 conv=notrunc status=none
printf 'void OnProjectLoad (void) {\n  File.Open ("demo_cortexm_O0.elf")\n}\n' > broken.vdebug

# name | how it ends (script: its File.Exit; signal: nobody answers it, a
# terminate signal does) | arguments before -logfile
cmdline='-device SIM-CM4 -usb -if SWD -project exit.vdebug -programfile'
kinds=(
  "the demo project|script|demo.vdebug"
  "the RISC-V demo project|script|demo_rv32.vdebug"
  "a program on the command line|script|$cmdline demo_cortexm_O0.elf"
  "a program of the other core on the command line|script|-device SIM-RV32 -usb -if SWD -project exit.vdebug -programfile demo_cortexm_O0.elf"
  "a project opening a program of the other core|script|opens_other_core.vdebug"
  "a missing program on the command line|script|$cmdline missing.elf"
  "a project opening a missing program|script|opens_missing.vdebug"
  "a truncated program on the command line|script|$cmdline truncated.elf"
  "a project opening a truncated program|script|opens_truncated.vdebug"
  "a program with a broken header on the command line|script|$cmdline bad_header.elf"
  "a project opening a program with a broken header|script|opens_bad_header.vdebug"
  "a bare program with its device, no project|signal|-device SIM-CM4 -programfile demo_cortexm_O0.elf"
  "a bare program alone|signal|demo_cortexm_O0.elf"
  "a broken project file|signal|broken.vdebug"
  "a missing project file|signal|missing.vdebug"
)
# What a crash, an abort, a failed assertion or a sanitizer leaves in the output.
crashes='Sanitizer|runtime error:|Segmentation fault|Aborted|core dumped|terminate called|ASSERT|Assertion|double free|stack smashing|QFATAL|Fatal'
# Among the last lines of a log written to the end of the shut-down.
shutdown='ELF-API Wrapper deinitialized'

one_start() {
  local n=$1 name end args platform dir pid rc waited=0 signalled=0 hung=0
  IFS='|' read -r name end args <<< "${kinds[n % ${#kinds[@]}]}"
  platform=offscreen
  [ $((n / ${#kinds[@]} % 2)) -eq 1 ] && platform=xcb
  dir=$root/start-$n
  cp -r "$inputs" "$dir"
  cd "$dir"
  # shellcheck disable=SC2086  # the arguments are words
  HOME=$dir XDG_CONFIG_HOME=$dir QT_QPA_PLATFORM=$platform \
    "$tavix" $args -logfile log.txt -loginterval 1 > out.txt 2>&1 &
  pid=$!
  # A terminate signal at a different moment of the start-up each time,
  # up to 2 s after the log opened.
  local delay=$((n * 7 % 20))
  while kill -0 "$pid" 2>/dev/null; do
    if [ "$end" = signal ] && [ "$signalled" = 0 ] && [ -e log.txt ]; then
      sleep "$((delay / 10)).$((delay % 10))"
      kill -TERM "$pid" 2>/dev/null || true
      signalled=1
    fi
    if [ "$waited" -ge $((limit * 10)) ]; then
      kill -KILL "$pid" 2>/dev/null || true
      hung=1
      break
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  rc=0
  wait "$pid" || rc=$?
  local problems=()
  if [ "$hung" = 1 ]; then
    problems+=("no end within $limit s")
  elif [ "$rc" -gt 128 ]; then
    problems+=("ended by signal $((rc - 128))")
  elif [ "$rc" -ne 0 ]; then
    problems+=("exit code $rc")
  fi
  # A window may still take in a result of its own in the last loop passes.
  grep -v '^[[:space:]]*$' log.txt 2>/dev/null | tail -n 3 | grep -q "$shutdown" \
    || problems+=("the shut-down's line is not among the log's last lines")
  if [ "$end" = script ]; then
    local ended
    ended=$(grep -n 'Script call Util.Log(end)' log.txt 2>/dev/null | head -n 1 | cut -d: -f1)
    if [ -z "$ended" ]; then
      problems+=("the script did not reach its end")
    elif ! tail -n "+$ended" log.txt | grep -q 'Script call File.Exit() returned 0'; then
      problems+=("its File.Exit did not return 0")
    fi
  fi
  grep -Eq "$crashes" out.txt && problems+=("a crash or sanitizer report in the output")
  if [ ${#problems[@]} -eq 0 ]; then
    cd "$root"
    rm -rf "$dir"
    echo "ok"
    return 0
  fi
  local text
  text=$(printf '; %s' "${problems[@]}")
  echo "FAILED start $n ($name, $platform): ${text:2}; kept in $dir"
}

start=$SECONDS
results=$root/results
: > "$results"
running=0
for n in $(seq 0 $((starts - 1))); do
  # A check that finds nothing is no reason to stop.
  (set +e; one_start "$n") >> "$results" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait
grep '^FAILED' "$results" || true
failed=$(grep -c '^FAILED' "$results" || true)
done_count=$(wc -l < "$results")
echo "starts: $done_count of $starts over ${#kinds[@]} input kinds, offscreen and on an X server, at -j$jobs" \
  "in $((SECONDS - start)) s: $failed failed$([ "$failed" -eq 0 ] && echo "" || echo "; folders in $root")"
[ "$failed" -eq 0 ] && [ "$done_count" -eq "$starts" ] && rm -rf "$root"
[ "$failed" -eq 0 ] && [ "$done_count" -eq "$starts" ]
