// Load of an encrypted 10,000-note level (read, Base64, AES, parse, records) against the bare
// AES-256-CBC decryption of the same ciphertext, measured in the same run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "content/AESUtils.h"
#include "content/Base64.h"
#include "content/DataManager.h"
#include "content/GameConfig.h"
#include "content/JsonText.h"
#include "content/ResourceIOTool.h"
#include "engine/app/Engine.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "gameplay/NoteData.h"

namespace {

using VorniskTools::AESUtils;

// Times the stages of a level load one by one, then the load in one piece, all over the same
// generated data. Data() builds one Fixture on first use, which holds the level as plain text, as
// Base64 envelope, as raw ciphertext and as a file on disk. The benchmarks take whichever form
// their stage starts from, so their times can be set against each other. Changing the level text
// or its size shifts all of them together.
constexpr int kNotes = 10000;

// A level as the content pipeline writes it: arrays of up to seven values, numbers and texts mixed.
std::string LevelText() {
  // The fixed seed gives the same level on every run, so times stay comparable between runs.
  std::mt19937 rng(7);
  VorniskTools::JsonText::Value level = VorniskTools::JsonText::Value::array();
  int time = 1000;
  for (int i = 0; i < kNotes; ++i) {
    // Steps run from 120 to 359 ms, so note times rise strictly and no two notes share one.
    time += 120 + static_cast<int>(rng() % 240);
    const int type = 1 + static_cast<int>(rng() % 6);
    VorniskTools::JsonText::Value note = {time, std::to_string(rng() % 5), type};
    // Type 4 fills all seven places, such as [1300,"2",4,"5","",120,""]. About a third of the
    // other notes get five values, and the rest keep three.
    if (type == 4) {
      note.push_back(std::to_string(3 + rng() % 4));
      note.push_back("");
      note.push_back(120);
      note.push_back("");
    } else if (rng() % 3 == 0) {
      note.push_back("");
      note.push_back("0.25");
    }
    level.push_back(note);
  }
  return level.dump();
}

struct Fixture {
  Fixture() {
    engine::Log::SetQuiet(true);
    std::string pattern = (std::filesystem::temp_directory_path() / "temposight-bench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    engine = std::make_unique<engine::Engine>(engine::EngineConfig{root, 1});
    plain = LevelText();
    envelope = AESUtils::AESEncrypt(plain, GameConfig::aesKey());
    // Undoing the Base64 here, outside any timing, leaves the baseline with the cipher work alone.
    cipher = VorniskTools::Base64::Decode(envelope);
    path = GameConfig::songLevelPatch() + "Bench-normal.json";
    engine::FileSystem::WriteAtomic(path, envelope);
    key = AESUtils::KeyBytes(GameConfig::aesKey());
    vector = AESUtils::VectorBytes(AESUtils::DefaultVector());
  }
  ~Fixture() {
    // The engine goes before its root folder is deleted. The error code overload keeps a failed
    // delete from throwing out of the destructor.
    engine.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::filesystem::path root;
  std::unique_ptr<engine::Engine> engine;
  std::string plain, envelope, cipher, path, key, vector;
};

Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

// Baseline: the cipher alone, one call over the whole ciphertext.
void BM_BareAesDecrypt(benchmark::State& state) {
  Fixture& f = Data();
  // EVP_DecryptUpdate may write up to one block more than its input, hence the 16 spare bytes.
  std::string out(f.cipher.size() + 16, '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    int n = 0, last = 0;
    // CBC carries its chaining state in the context, so key and vector are set again on each pass,
    // while the context itself is reused.
    EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(f.key.data()),
                       reinterpret_cast<const unsigned char*>(f.vector.data()));
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    EVP_DecryptUpdate(ctx, o, &n, reinterpret_cast<const unsigned char*>(f.cipher.data()),
                      static_cast<int>(f.cipher.size()));
    // The last block is held back until this call, which strips the padding and writes after the n
    // bytes already there.
    EVP_DecryptFinal_ex(ctx, o + n, &last);
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.cipher.size()));
}
BENCHMARK(BM_BareAesDecrypt)->Unit(benchmark::kMicrosecond);

// Stages of the load, for where the time goes.
void BM_ReadFile(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(VorniskTools::ResourceIOTool::ReadStringByFile(Data().path));
}
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMicrosecond);

void BM_Base64AndAes(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(AESUtils::AESDecrypt(Data().envelope, GameConfig::aesKey()));
}
BENCHMARK(BM_Base64AndAes)->Unit(benchmark::kMicrosecond);

void BM_ParseJson(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(VorniskTools::JsonText::Parse(Data().plain));
}
BENCHMARK(BM_ParseJson)->Unit(benchmark::kMicrosecond);

void BM_ParseAndRecords(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<NoteData> notes;
    notes.reserve(kNotes);
    // Parses as BM_ParseJson does and then builds the records, so the difference between the two
    // times is the cost of the NoteData objects.
    for (const auto& entry : VorniskTools::JsonText::Parse(Data().plain)) notes.emplace_back(entry);
    benchmark::DoNotOptimize(notes.data());
  }
}
BENCHMARK(BM_ParseAndRecords)->Unit(benchmark::kMicrosecond);

// The whole load as the game does it for a downloaded level.
void BM_LoadEncryptedLevel(benchmark::State& state) {
  Fixture& f = Data();
  size_t count = 0;
  for (auto _ : state) {
    std::vector<NoteData> notes;
    notes.reserve(kNotes);
    DataManager::LoadConfigDataFromPath(f.path, [&](const DataManager::Record& r) { notes.emplace_back(r); });
    count = notes.size();
    benchmark::DoNotOptimize(notes.data());
  }
  // Checks the count of the last pass, so a load that delivers fewer records is reported as an
  // error and not as a fast time.
  if (count != static_cast<size_t>(kNotes)) state.SkipWithError("the level did not load whole");
  state.counters["notes"] = static_cast<double>(count);
  state.counters["file_bytes"] = static_cast<double>(f.envelope.size());
}
BENCHMARK(BM_LoadEncryptedLevel)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
