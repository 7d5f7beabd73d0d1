#!/usr/bin/env bash
# Replays the hostile-data cases against a built game and says, case by case, what held:
#   gif      a cached promotion GIF whose frame lies far off its 8 x 8 canvas
#   png      a valid 16000 x 16000 PNG (about 250 KB) as a cached promotion icon
#   replay   replays naming /dev/zero, /dev/urandom, a FIFO, a 10 GB sparse file as level or lane weights
#   lock     two games on one data folder, then the first killed with SIGKILL
#   link     DATA/replays a symbolic link to another folder holding files named like replays
# Usage: scripts/hostile-campaign.sh [BUILD_DIR]   (default build/; needs python3 and GNU time)
# Exit status 0 when every case held.
set -uo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
game="$PWD/$build/temposight"
fixtures="$PWD/tests/fixtures/gameplay"
[ -x "$game" ] || { echo "no game at $game; build first"; exit 2; }
work="$(mktemp -d /tmp/temposight-hostile-campaign-XXXXXX)"
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null TEMPOSIGHT_PROMO_URL=http://127.0.0.1:1/
nowhere=http://127.0.0.1:1
failed=0
held() { echo "HELD   $1"; }
broke() { echo "BROKE  $1"; failed=1; }

# A new profile's way to the more-games panel: the first run (autoplay), its results, the menu.
to_more_games='{"wait_ms":2500},{"press":"AcceptTouch","optional":true},{"press":"StartBtnClick"},
  {"autoplay":"perfect"},{"wait_for":"GAMEOVER","timeout_ms":400000},{"wait_ms":3800},
  {"press":"CancelClick","in":"TrialPanel"},{"wait_ms":600},{"press":"CloseClick","in":"GameOverPanel"},
  {"wait_for":"MAIN","timeout_ms":400000},{"wait_ms":600},{"press":"CloseClick","in":"DailyPanel","optional":true},
  {"wait_ms":600},{"press":"MoreGameBtnClick"},{"wait_ms":2000},{"dump":true}'

# Runs the game headless on a script; prints "status peak-KB seconds".
run_script() {  # DATA SCRIPT_JSON
  echo "[$2]" > "$work/script.json"
  /usr/bin/time -f "%x %M %e" -o "$work/time" timeout 300 "$game" --headless --script "$work/script.json" \
    --data-dir "$1" --content-url "$nowhere" > "$work/out" 2>&1
  tail -n 1 "$work/time"
}

python3 - "$work" <<'EOF'
import struct, sys, zlib
work = sys.argv[1]
def gif(left, top):
    g = b"GIF89a" + struct.pack("<HH", 8, 8) + b"\x80\x00\x00" + b"\x00\x00\x00\xff\xff\xff"
    g += b"\x21\xf9\x04\x08\x0a\x00\x00\x00" + b"\x2c" + struct.pack("<HHHH", left, top, 4, 4) + b"\x00\x02"
    bits = n = 0
    data = b""
    for c in [4, 0, 0] * 8 + [5]:
        bits |= c << n
        n += 3
        while n >= 8:
            data += bytes([bits & 0xff]); bits >>= 8; n -= 8
    if n: data += bytes([bits & 0xff])
    return g + bytes([len(data)]) + data + b"\x00\x3b"
open(work + "/hostile.gif", "wb").write(gif(1000, 0))
def chunk(t, d):
    return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
w = h = 16000
rows = zlib.compressobj(9)
packed = b"".join(rows.compress(b"\x00" * (w + 1)) for _ in range(h)) + rows.flush()
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 0, 0, 0, 0))
open(work + "/huge.png", "wb").write(png + chunk(b"IDAT", packed) + chunk(b"IEND", b""))
EOF

# --- gif and png: the cached pictures of a promotion entry, read by the same picture reader (and
# pixel limit) as the song covers
data="$work/promo"
cache="$data/Promotion/savePath"
mkdir -p "$cache"
cat > "$cache/Game.xml" <<'EOF'
<gifts><gift><title>One</title><info>line</info><packagename>com.example.one</packagename>
<icon_imagePath>V2/icon/a.png</icon_imagePath><icon_gifPath>V2/gif/a.gif</icon_gifPath>
<icon_bannerPath>V2/banner/a.png</icon_bannerPath></gift></gifts>
EOF
cp "$work/hostile.gif" "$cache/com.example.one_gif_.bytes"
cp "$work/huge.png" "$cache/com.example.one_icon_.bytes"
read -r status kb seconds <<< "$(run_script "$data" "$to_more_games")"
if [ "$status" = 0 ] && [ ! -e "$cache/com.example.one_gif_.bytes" ]; then
  held "gif: the more-games panel opened (exit 0); the GIF with a frame off its canvas was deleted at its refusal"
else
  broke "gif: exit $status; GIF $( [ -e "$cache/com.example.one_gif_.bytes" ] && echo still cached || echo gone)"
fi
left=$(ls "$cache" | grep -c -e _icon_)
if [ "$status" = 0 ] && [ "$kb" -lt 1048576 ] && [ "$left" = 0 ]; then
  held "png: a 16000 x 16000 PNG icon refused from its header and deleted; peak $((kb / 1024)) MB, ${seconds} s in all"
else
  broke "png: exit $status, peak $((kb / 1024)) MB, ${seconds} s, icon $( [ "$left" = 0 ] && echo gone || echo still cached)"
fi

# --- replay
data="$work/replay"
mkdir -p "$data/data"
cp "$fixtures/all_types.json" "$fixtures/pathweights.json" "$data/"
timeout 120 "$game" --headless --autoplay --level-file "$data/all_types.json" --song-record "$fixtures/song_normal.json" \
  --path-weights "$data/pathweights.json" --player good --save-replay "$data/run.replay" > /dev/null 2>&1
mkfifo "$data/fifo.json"
truncate -s 10G "$data/huge.json"
for field_value in level_file=/dev/zero level_file=/dev/urandom "level_file=$data/fifo.json" \
    "level_file=$data/huge.json" path_weights=/dev/zero "path_weights=$data/fifo.json" "path_weights=$data/huge.json"; do
  field="${field_value%%=*}"
  value="${field_value#*=}"
  python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); r[sys.argv[2]]=sys.argv[3]; r["level_id"]=987654; json.dump(r, open(sys.argv[4],"w"))' \
    "$data/run.replay" "$field" "$value" "$data/hostile.replay"
  /usr/bin/time -f "%x %M %e" -o "$work/time" timeout 60 "$game" --replay "$data/hostile.replay" --headless \
    --data-dir "$data/data" > "$work/out" 2>&1
  read -r status kb seconds <<< "$(tail -n 1 "$work/time")"
  why=$(grep -o 'replay refused: .*' "$work/out" | head -n 1)
  if [ "$status" = 2 ] && [ "$kb" -lt 524288 ]; then
    held "replay $field=$value: refused in ${seconds} s, peak $((kb / 1024)) MB (${why})"
  else
    broke "replay $field=$value: exit $status after ${seconds} s, peak $((kb / 1024)) MB"
  fi
done

# --- lock
data="$work/lock"
mkdir -p "$data"
"$game" --data-dir "$data" --content-url "$nowhere" --window 180x320 > /dev/null 2>&1 &
first=$!
for _ in $(seq 1 300); do
  [ "$(cat "$data/temposight.lock" 2>/dev/null)" = "$first" ] && break
  sleep 0.1
done
read -r status _ _ <<< "$(run_script "$data" '{"wait_ms":100},{"dump":true}')"
message=$(grep -o 'another game.*' "$work/out" | head -n 1)
kill -9 "$first" 2>/dev/null
wait "$first" 2>/dev/null
read -r after _ _ <<< "$(run_script "$data" '{"wait_ms":100},{"dump":true}')"
if [ "$status" = 4 ] && [ -n "$message" ] && [ "$after" = 0 ]; then
  held "lock: the second game was refused (exit 4: $message); after SIGKILL of the first a new game ran (exit 0)"
else
  broke "lock: second game exit $status, after the kill exit $after"
fi

# --- link
data="$work/link"
mkdir -p "$data/data" "$work/theirs"
for i in $(seq 1 31); do printf 'their file %d\n' "$i" > "$work/theirs/$(printf 'run-%06d.replay' "$i")"; done
before=$(cat "$work/theirs"/* | md5sum)
ln -s "$work/theirs" "$data/data/replays"
timeout 120 "$game" --headless --autoplay --level-file "$fixtures/all_types.json" --song-record "$fixtures/song_normal.json" \
  --path-weights "$fixtures/pathweights.json" --data-dir "$data/data" > /dev/null 2>&1
status=$?
count=$(ls "$work/theirs" | wc -l)
if [ "$status" = 0 ] && [ "$count" = 31 ] && [ "$(cat "$work/theirs"/* | md5sum)" = "$before" ]; then
  held "link: the run played (exit 0); the linked folder kept its 31 files unchanged and got none"
else
  broke "link: exit $status, the linked folder holds $count files"
fi

exit $failed
