#pragma once

// Subcommands of temposight-content. Each takes the arguments after its own name and returns the
// process exit code.
namespace content_tool {
int RunEncrypt(int argc, char** argv);
int RunDecrypt(int argc, char** argv);
int RunServe(int argc, char** argv);
int RunBuild(int argc, char** argv);
int RunChart(int argc, char** argv);
int RunImport(int argc, char** argv);
int RunRate(int argc, char** argv);
int RunPromo(int argc, char** argv);
}  // namespace content_tool
