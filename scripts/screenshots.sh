#!/usr/bin/env bash
# Makes the reference screenshots of the whole flow in docs/screenshots/ (title, menu, download
# panel in progress, results, tasks, a leaderboard, an online battle, the day's gift) from scripted sessions in a real window on the offscreen video
# driver, against the built content pack served on the loopback. Usage: scripts/screenshots.sh
# (after a build, e.g. scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
GAME=build/temposight
TOOL=build/tools/content/temposight-content
OUT=docs/screenshots
[ -x "$GAME" ] && [ -x "$TOOL" ] || { echo "screenshots: build first (scripts/test.sh)" >&2; exit 1; }
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null
WORK=$(mktemp -d)
DATA="$WORK/data"
mkdir -p "$DATA"

"$TOOL" serve --root build/content-server --port 0 > "$WORK/serve.log" 2>&1 &
SERVER=$!
trap 'kill $SERVER 2>/dev/null || true; rm -rf "$WORK"' EXIT
for _ in $(seq 50); do grep -q "http://" "$WORK/serve.log" && break; sleep 0.1; done
URL=$(grep -o 'http://[0-9.:]*' "$WORK/serve.log" | head -1)

session() {  # session HEADLESS|WINDOW STEPS-JSON [MORE-FLAGS...]
  local mode=$1 steps=$2
  shift 2
  echo "$steps" > "$WORK/script.json"
  local flags=(--script "$WORK/script.json" --data-dir "$DATA" --content-url "$URL" "$@")
  [ "$mode" = HEADLESS ] && flags+=(--headless)
  "$GAME" "${flags[@]}" 2>> "$WORK/game.log"
}

# A new player: the title (window), then the first play and its results played headless (fast).
session WINDOW '[{"wait_ms":2600},{"press":"AcceptTouch"},{"wait_ms":800},{"screenshot":"'"$OUT"'/title.png"}]' > /dev/null
session HEADLESS '[{"wait_ms":2500},{"press":"StartBtnClick"},{"autoplay":"perfect"},
  {"wait_for":"GAMEOVER","timeout_ms":400000},{"wait_ms":3800},{"press":"CancelClick"},{"wait_ms":600},
  {"press":"CloseClick"},{"wait_for":"MAIN"}]' > /dev/null
# The menu opens under the day's gift; its plain coins are taken.
session WINDOW '[{"wait_ms":2500},{"press":"StartBtnClick"},{"wait_for":"DAILY"},{"wait_ms":1500},{"screenshot":"'"$OUT"'/daily.png"},
  {"press":"CancelClick"},{"wait_ms":600}]' > /dev/null
# The menu of a returning player, and a server-only song on its way.
ROW=$(session HEADLESS '[{"wait_ms":2500},{"press":"StartBtnClick"},{"wait_for":"MAIN"},{"wait_ms":800},{"dump":true}]' |
  python3 -c 'import json,sys; rows=json.loads(sys.stdin.readline())["rows"]; print(next(r["row"] for r in rows if not r["downloaded"]))')
session WINDOW '[{"wait_ms":2500},{"press":"StartBtnClick"},{"wait_for":"MAIN"},{"wait_ms":600},{"press":"CloseClick","optional":true},
  {"wait_ms":1500},{"wait_for_ratings":true,"timeout_ms":120000},{"screenshot":"'"$OUT"'/menu.png"},
  {"press":"BtnPlayClick","row":'"$ROW"'},{"wait_for":"DOWNLOAD"},{"wait_ms":400},{"screenshot":"'"$OUT"'/download.png"}]' > /dev/null
# The settings of the menu with the play rows, and the timing screen after a few taps.
TAPS=$(for _ in 1 2 3 4 5 6; do printf '{"drag":[0,185,0,185],"ms":20},{"wait_ms":480},'; done)
session WINDOW '[{"wait_ms":2500},{"press":"StartBtnClick"},{"wait_for":"MAIN"},{"wait_ms":800},{"press":"CloseClick","optional":true},
  {"wait_ms":600},{"press":"SetBtnClick"},
  {"wait_ms":700},{"screenshot":"'"$OUT"'/settings.png"},{"press":"OpenCalibration"},{"wait_ms":700},'"$TAPS"'
  {"screenshot":"'"$OUT"'/calibration.png"}]' > /dev/null
# The results of a run (the level shortcut steps the frames fast and shows the same panel).
"$GAME" --level-id 1002 --autoplay --player good --screenshot-at 999999 --screenshot "$OUT/results.png" \
  --data-dir "$WORK/results-data" 2>> "$WORK/game.log"
# A replay playing, with its banner: a headless run recorded, then played back in the window.
"$GAME" --headless --autoplay --level-id 1001 --player good --save-replay "$WORK/run.replay" \
  --data-dir "$WORK/replay-data" > /dev/null 2>> "$WORK/game.log"
"$GAME" --replay "$WORK/run.replay" --screenshot-at 30000 --screenshot "$OUT/replay.png" \
  --data-dir "$WORK/replay-data" 2>> "$WORK/game.log"
# Own songs: a synthesised 40 s song typed into the add panel (charting in progress), then the tab.
python3 - "$WORK/Midnight Run.wav" <<'PY'
import math, random, struct, sys, wave
rate, beat = 22050, 60 / 128
random.seed(3)
frames = bytearray()
for i in range(rate * 40):
    t = i / rate
    b = t % beat
    s = 0.6 * math.sin(2 * math.pi * 55 * b) * math.exp(-b * 18)
    h = (t + beat / 2) % beat
    s += 0.15 * (random.random() * 2 - 1) * math.exp(-h * 60)
    s += 0.12 * math.sin(2 * math.pi * (220 if int(t / (4 * beat)) % 2 else 262) * t)
    frames += struct.pack('<h', int(max(-1, min(1, s)) * 30000))
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate); w.writeframes(bytes(frames))
PY
session WINDOW '[{"wait_ms":2500},{"press":"StartBtnClick"},{"wait_for":"MAIN"},{"wait_ms":800},{"press":"CloseClick","optional":true},
  {"wait_ms":600},{"press":"MySongBtnClick"},
  {"press":"AddSongBtnClick"},{"wait_for":"ADDSONG"},{"wait_ms":500},{"type":"'"$WORK"'/Midnight Run.wav","submit":true},
  {"wait_ms":120},{"screenshot":"'"$OUT"'/add-song.png"},{"wait_for_chart":true},{"wait_ms":2600},{"wait_for_ratings":true,"timeout_ms":120000},
  {"screenshot":"'"$OUT"'/my-songs.png"}]' > /dev/null
# The task panel and a leaderboard from the menu.
session WINDOW '[{"wait_ms":2500},{"press":"StartBtnClick"},{"wait_for":"MAIN"},{"wait_ms":1000},{"press":"TaskBtnClick"},
  {"wait_for":"TASK"},{"wait_ms":800},{"screenshot":"'"$OUT"'/tasks.png"},{"back":true},{"wait_ms":600},
  {"press":"BtnRankClick","row":0},{"wait_for":"RANK"},{"wait_ms":800},{"screenshot":"'"$OUT"'/leaderboard.png"}]' > /dev/null
# An online battle: the profile is given the 30 stars the battle asks for (the key-value store is
# SQLite); with this seed the song is drawn and named 11.7 s after the match screen opens.
python3 -c "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute(\"UPDATE kv SET value='30' WHERE key='PlayerStar'\"); c.commit()" "$DATA/prefs.sqlite"
session WINDOW '[{"wait_ms":2500},{"press":"StartBtnClick"},{"wait_for":"MAIN"},{"wait_ms":1000},{"press":"BattleBtnClick"},
  {"wait_for":"MATCH"},{"wait_ms":12300},{"screenshot":"'"$OUT"'/match.png"},{"wait_for":"DOWNLOAD","timeout_ms":20000},
  {"autoplay":"perfect"},{"wait_ms":16000},{"screenshot":"'"$OUT"'/battle.png"},{"wait_for":"BATTLEEND","timeout_ms":400000},
  {"wait_ms":2000},{"screenshot":"'"$OUT"'/battle-end.png"}]' --seed 3 > /dev/null
echo "screenshots: $OUT/title.png $OUT/daily.png $OUT/menu.png $OUT/download.png $OUT/results.png $OUT/replay.png $OUT/settings.png $OUT/calibration.png $OUT/add-song.png $OUT/my-songs.png" \
  "$OUT/tasks.png $OUT/leaderboard.png $OUT/match.png $OUT/battle.png $OUT/battle-end.png"
