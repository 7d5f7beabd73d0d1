#pragma once
#include <string>

// Charts in StepMania's and osu!mania's formats, written for these tests. The expected note times
// are worked out by hand in the tests that read them.
namespace chart_fixtures {

// Offset -0.5 s (beat 0 at 0.5 s), 120 bpm, 240 bpm from beat 8, a stop of 0.5 s at beat 4.
// Three four-panel charts out of order (Medium, Hard, Beginner) and a double chart.
inline const std::string kSteady = R"(// A chart to test with
#TITLE:Steady Beat;
#ARTIST:The Tests;
#MUSIC:steady.wav;
#OFFSET:-0.500;
#BPMS:0.000=120.000,8.000=240.000;
#STOPS:4.000=0.500;
#NOTES:
     dance-single:
     Someone:
     Medium:
     5:
     0,0,0,0,0:
0000
0000
0000
0000
,
1001
0000
0100
1000
0010
0000
0001
0000
,
0040
0000
0030
1000
,
0200
1000
0300
0000
,
0000
0M00
0001
0000
;
#NOTES:
     dance-single:
     Someone:
     Hard:
     9:
     0,0,0,0,0:
0000
,
1111
;
#NOTES:
     dance-double:
     Someone:
     Hard:
     8:
     0,0,0,0,0:
00000000
,
10000001
;
#NOTES:
     dance-single:
     Someone:
     Beginner:
     1:
     0,0,0,0,0:
0000
0000
0000
0000
,
1000
0100
0010
0001
,
2000
0000
3000
0000
,
0100
M000
,
0001
0000
1000
0000
;
)";

// Song timing: offset 0, 150 bpm, a stop of 1 s at beat 6. The Easy chart plays it; the
// Challenge chart brings its own: offset -0.2 s, 100 bpm, a delay of 0.25 s at beat 8.
inline const std::string kSplit = R"(#VERSION:0.83;
#TITLE:Split Time;
#ARTIST:The Tests;
#MUSIC:split.wav;
#OFFSET:0.000;
#BPMS:0.000=150.000;
#STOPS:6.000=1.000;
#NOTEDATA:;
#STEPSTYPE:dance-double;
#DIFFICULTY:Beginner;
#METER:1;
#NOTES:
00000000
;
#NOTEDATA:;
#CHARTNAME:Top;
#STEPSTYPE:dance-single;
#DIFFICULTY:Challenge;
#METER:10;
#OFFSET:-0.200;
#BPMS:0.000=100.000;
#DELAYS:8.000=0.250;
#NOTES:
0000
,
1000
0000
0010
0000
,
0100
0000
0001
0000
,
L000
0000
0F00
0000
;
#NOTEDATA:;
#STEPSTYPE:dance-single;
#DIFFICULTY:Easy;
#METER:2;
#NOTES:
0000
,
1000
0000
0100
0010
,
0001
0000
000M
0000
,
2000
3000
,
0100
0000
0000
0000
;
)";

// One osu!mania beatmap of four keys: 120 bpm, 240 bpm from 4 s, and an inherited point.
inline std::string OsuMap(const std::string& version, const std::string& od, const std::string& objects,
                          const std::string& keys = "4", const std::string& mode = "3",
                          const std::string& audio = "kick.wav") {
  return "osu file format v14\n\n[General]\nAudioFilename: " + audio +
         "\nAudioLeadIn: 1000\nPreviewTime: -1\nMode: " + mode +
         "\n\n[Metadata]\nTitle:Kick Drum\nTitleUnicode:Kick Drum\nArtist:The Tests\nCreator:Someone\nVersion:" +
         version + "\n\n[Difficulty]\nHPDrainRate:5\nCircleSize:" + keys + "\nOverallDifficulty:" + od +
         "\nApproachRate:5\n\n[TimingPoints]\n0,500,4,2,0,100,1,0\n2000,-100,4,2,0,100,0,0\n"
         "4000,250,4,2,0,100,1,0\n\n[HitObjects]\n" +
         objects;
}

// Columns of four keys sit at x 64, 192, 320 and 448 (x = 256 falls in the third).
inline const std::string kKickEasy =
    "64,192,2000,1,0,0:0:0:0:\n"
    "192,192,2500,1,0,0:0:0:0:\n"
    "320,192,3000,128,0,3600:0:0:0:0:\n"
    "448,192,3700,1,0,0:0:0:0:\n"
    "448,192,4000,1,0,0:0:0:0:\n"
    "64,192,4000,1,0,0:0:0:0:\n"
    "256,192,5000,5,0,0:0:0:0:\n";

inline const std::string kKickHard =
    "64,192,2000,1,0,0:0:0:0:\n"
    "192,192,2250,1,0,0:0:0:0:\n"
    "320,192,2500,1,0,0:0:0:0:\n"
    "448,192,2750,1,0,0:0:0:0:\n"
    "64,192,3000,128,0,4000:0:0:0:0:\n"
    "192,192,4500,1,0,0:0:0:0:\n"
    "448,192,5000,1,0,0:0:0:0:\n";

}  // namespace chart_fixtures
