#!/usr/bin/env python3
"""Writes the table of all levels into docs/content.md.

Every number comes from the built files and from headless autoplay runs of the game:
    tools/contentpack/level_table.py BUILD_DIR [--doc docs/content.md] [--jobs N]
"""
import argparse
import concurrent.futures
import json
import os
import subprocess
import tempfile

PLAYERS = ["perfect", "good", "sloppy"]
TYPE_NAMES = ["normal", "star", "slider", "multi-hit", "bomb", "coin"]


def decrypt(tool, path):
    out = subprocess.run([tool, "decrypt", path], check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def play(game, level_file, record_file, player, data_dir):
    args = [game, "--headless", "--autoplay", "--level-file", level_file, "--song-record", record_file,
            "--player", player, "--seed", "1", "--fps", "60", "--data-dir", data_dir]
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def levels(build, tool):
    """(file name, path, record) of every level file, with the record that plays it."""
    assets = os.path.join(build, "generated-assets")
    server = os.path.join(build, "content-server", "music")
    records = decrypt(tool, os.path.join(server, "conf", "SongList_v2.json"))
    result = []
    for record in records:
        name, difficulty = record[1], record[3]
        if difficulty not in ("normal", "hard"):
            continue
        file_name = f"{name}-{difficulty}"
        builtin = os.path.join(assets, "Level", file_name + ".txt")
        path = builtin if os.path.exists(builtin) else os.path.join(server, "level", file_name + ".json")
        result.append((file_name, path, record, os.path.exists(builtin)))
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--doc", default=os.path.join(os.path.dirname(__file__), "..", "..", "docs", "content.md"))
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    args = parser.parse_args()
    tool = os.path.join(args.build, "tools", "content", "temposight-content")
    game = os.path.join(args.build, "temposight")

    rows = []
    with tempfile.TemporaryDirectory() as temp, concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        jobs = []
        for file_name, path, record, builtin in levels(args.build, tool):
            record_file = os.path.join(temp, f"{record[0]}.json")
            with open(record_file, "w") as f:
                json.dump(record, f)
            notes = decrypt(tool, path)
            runs = {p: pool.submit(play, game, path, record_file, p, os.path.join(temp, f"{record[0]}-{p}"))
                    for p in PLAYERS}
            jobs.append((file_name, record, builtin, notes, runs))
        for file_name, record, builtin, notes, runs in jobs:
            counts = [0] * 6
            for n in notes:
                counts[int(n[2]) - 1] += 1
            results = {p: r.result() for p, r in runs.items()}
            cells = []
            for p in PLAYERS:
                r = results[p]
                cells.append(f"{'won' if r['won'] else 'lost'} {r['score']} ({r['stars']}*, {r['miss']} miss)")
            kinds = ", ".join(f"{c} {TYPE_NAMES[i]}" for i, c in enumerate(counts) if c)
            rows.append(f"| {file_name} | {'built-in' if builtin else 'download'} | {record[0]} | {record[7]} | "
                        f"{len(notes)} | {kinds} | {results['perfect']['total_score']} | " + " | ".join(cells) + " |")

    table = ["| level file | where | level id | HP | notes | kinds | total score | perfect | good | sloppy |",
             "|---|---|---|---|---|---|---|---|---|---|"] + rows
    with open(args.doc) as f:
        doc = f.read()
    start, end = "<!-- level-table -->", "<!-- /level-table -->"
    before, rest = doc.split(start, 1)
    _, after = rest.split(end, 1)
    with open(args.doc, "w") as f:
        f.write(before + start + "\n" + "\n".join(table) + "\n" + end + after)


if __name__ == "__main__":
    main()
