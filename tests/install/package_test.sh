#!/usr/bin/env bash
# Builds the Debian package of an already built tree, checks it with lintian and appstreamcli,
# unpacks it into a scratch root and plays a level with the unpacked game, which must find its
# data there and nowhere else. Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
out="$build/package-test"
rm -rf "$out"
mkdir -p "$out"
fail() { echo "FAIL: $*" >&2; exit 1; }

echo "== cpack"
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; fail "cpack"; }
version=$(sed -n 's/.*return "\([0-9.]*\)".*/\1/p' "$(dirname "$0")/../../src/app/GameVersion.cpp")
deb="$out/temposight_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb (got: $(ls "$out"))"

echo "== lintian"
lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v "running with root privileges" | tee "$out/lintian.log" || true
if grep -q '^E:' "$out/lintian.log"; then fail "lintian reports errors"; fi

echo "== dpkg-deb -x"
root="$out/root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -f "$deb" Package Version Architecture Section Depends
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx /etc/temposight/server.conf ||
  fail "the server's configuration is not a conffile"
for f in usr/games/temposight usr/games/temposight-content usr/bin/temposight-server \
         usr/share/temposight/GameData/SongList_v2.txt usr/share/temposight/content-server/music/conf/version_v2.json \
         usr/share/applications/org.temposight.TempoSight.desktop lib/systemd/system/temposight-server.service \
         etc/temposight/server.conf usr/share/doc/temposight/copyright \
         usr/share/man/man6/temposight.6.gz usr/share/man/man6/temposight-content.6.gz \
         usr/share/man/man1/temposight-server.1.gz; do
  [ -s "$root/$f" ] || fail "missing $f"
done

echo "== icons"
sizes=0
for icon in "$root"/usr/share/icons/hicolor/*/apps/org.temposight.TempoSight.png; do
  dir=$(basename "$(dirname "$(dirname "$icon")")")
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$icon is not a PNG"
  w=$(od -An -j16 -N4 -tu1 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
  h=$(od -An -j20 -N4 -tu1 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
  [ "${w}x${h}" = "$dir" ] || fail "$icon is ${w}x${h}, not $dir"
  sizes=$((sizes + 1))
done
echo "$sizes icon sizes"
[ "$sizes" -ge 4 ] || fail "only $sizes icon sizes"

echo "== appstreamcli validate"
appstreamcli validate --no-net "$root"/usr/share/metainfo/org.temposight.TempoSight.metainfo.xml 2>&1 |
  tee "$out/appstream.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || fail "appstreamcli validate"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root"/usr/share/applications/org.temposight.TempoSight.desktop || fail "desktop entry"
fi

echo "== the unpacked game plays level 1001"
result=$("$root/usr/games/temposight" --headless --autoplay --level-id 1001 --data-dir "$out/data")
echo "$result"
echo "$result" | grep -q '"level_id":1001' || fail "not level 1001"
echo "$result" | grep -q '"won":true' || fail "the perfect player did not win"

echo "== without the scratch root's song list the unpacked game has none (it reads no build tree)"
mv "$root/usr/share/temposight/GameData/SongList_v2.txt" "$out/SongList_v2.txt"
set +e
missing=$("$root/usr/games/temposight" --headless --autoplay --level-id 1001 --data-dir "$out/data" 2>&1)
status=$?
set -e
mv "$out/SongList_v2.txt" "$root/usr/share/temposight/GameData/SongList_v2.txt"
echo "$missing (status $status)"
[ "$status" -ne 0 ] || fail "the unpacked game played without its own song list"
echo "$missing" | grep -q "GameData/SongList_v2" || fail "not the missing song list"

echo "== the unpacked game runs its servers from the scratch root"
free_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 30000))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
}
content=$(free_port); game=$(free_port); promo=$(free_port)
echo '[{"wait_ms": 2500}, {"dump": true}]' >"$out/script.json"
TEMPOSIGHT_PROMO_URL="http://127.0.0.1:$promo/" "$root/usr/games/temposight" --headless --local-servers on \
  --script "$out/script.json" --data-dir "$out/served" --content-url "http://127.0.0.1:$content" \
  --server-url "http://127.0.0.1:$game" >/dev/null
grep -E "started|LocalServers" "$out/served/temposight.log" | sed 's/^\[[^]]*\] \[[^]]*\] //'
for tag in ContentServer PromoServer; do
  grep -q "\[$tag\] started $root/usr/games/temposight-content" "$out/served/temposight.log" || fail "$tag not from the scratch root"
done
grep -q "\[GameServer\] started $root/usr/bin/temposight-server" "$out/served/temposight.log" || fail "game server not from the scratch root"
grep -q "Serving $root/usr/share/temposight/content-server on http://127.0.0.1:$content/" "$out/served/temposight.log" ||
  fail "the scratch root's pack was not served"
# The start-up read the version file of the scratch root's pack (its song list fingerprint).
md5=$(sed -n 's/.*"md5" *: *"\([0-9a-f]*\)".*/\1/p' "$root/usr/share/temposight/content-server/music/conf/version_v2.json")
[ -n "$md5" ] || fail "no md5 in the pack's version file"
grep -q "md5:$md5" "$out/served/temposight.log" || fail "the start-up did not read the scratch root's version file"
for p in $content $game $promo; do
  if (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then fail "a server on port $p outlived the game"; fi
done

echo "== the unpacked game server reads the unpacked configuration"
"$root/usr/bin/temposight-server" --config "$root/etc/temposight/server.conf" --db "$out/server.db" --port 0 \
  >"$out/server.out" 2>&1 &
server=$!
for _ in $(seq 1 300); do
  grep -q listening "$out/server.out" && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
kill "$server" 2>/dev/null || true
wait "$server" || true
cat "$out/server.out"
grep -q "listening on http://127.0.0.1:[1-9]" "$out/server.out" || fail "the server did not start from its configuration"

rm -rf "$out"
echo "package test passed"
