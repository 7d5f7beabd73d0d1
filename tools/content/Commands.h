#pragma once

#include <string>

#include "SongImport.h"
#include "builder/ContentBuilder.h"

// Subcommands of temposight-content. Each RunX takes the arguments after its own name and returns
// the process exit code; CommandLine.cpp reads those arguments (the only source that includes the
// command-line parser, which costs seconds of compile time per source) and calls the command below.
namespace content_tool {
int RunEncrypt(int argc, char** argv);
int RunDecrypt(int argc, char** argv);
int RunServe(int argc, char** argv);
int RunBuild(int argc, char** argv);
int RunChart(int argc, char** argv);
int RunImport(int argc, char** argv);
int RunRate(int argc, char** argv);
int RunPromo(int argc, char** argv);

struct EncryptOptions {
  std::string levelDir, gameDataDir, out;
};
struct ServeOptions {
  std::string root, host = "127.0.0.1";
  int port = -1;
};
struct RateOptions {
  std::string level, record, pathWeights, dataDir;
  int levelId = -1, seeds = 1;
  bool json = false;
};

int Encrypt(const EncryptOptions& options);
int Decrypt(const std::string& file);
int Serve(const ServeOptions& options);
int Build(contentbuild::BuildOptions options);
int Chart(const SongImport::Options& options);
int Import(const std::string& chart, SongImport::Options options);
int Rate(RateOptions options);
int Promo(const std::string& out);
}  // namespace content_tool
