#!/usr/bin/env bash
# The long kill campaign: ROUNDS (default 1000) SIGKILLs at random moments of profile writes, each
# followed by PRAGMA integrity_check and a check of every acknowledged write.
# Usage: scripts/kill-campaign.sh [ROUNDS]   (after a build in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-1000}"
TEMPOSIGHT_KILL_ROUNDS="$rounds" build/temposight_tests \
  --gtest_filter='KeyValueStoreKillCampaignTest.*' --gtest_brief=1
