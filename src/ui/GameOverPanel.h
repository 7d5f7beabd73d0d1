#pragma once
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/SongData.h"
#include "engine/core/Object.h"
#include "meta/RankData.h"
#include "ui/UIBase.h"

class AppIcon;
class HitErrorStrip;
class Run;

namespace engine {
class Animator;
class Image;
class SkeletonAnimation;
class Text;
}  // namespace engine

// The results panel of every run that is not an online battle: grades the run, counts the score
// up, grants the run's coins, records the level's best score and stars, shows the star-theme
// progress, the player's place on the level's board and the next song, and offers the next steps.
class GameOverPanel : public UIBase {
 public:
  static engine::GameObject* Build(engine::Transform* parent);

  // One row of the small leaderboard.
  struct RankRow {
    engine::Ref<engine::GameObject> root;
    engine::Ref<engine::Text> place;
    engine::Ref<engine::Image> medal;
    engine::Ref<engine::Image> avatar;
    engine::Ref<engine::Text> name;
    engine::Ref<engine::Text> score;
  };

  static inline const std::array<std::string, 3> modeStrs = {"Hard mode", "Expert mode", "Endless mode"};
  static constexpr float kRateDelay = 1.2f;
  static constexpr float kGoToMainDelay = 0.2f;

  SongDataPtr curSong;
  SongDataPtr referralSong;
  SongDataPtr nextSong;
  // The player's own entry on the level's board, reused for every run.
  RankDataPtr myData = std::make_shared<RankData>();
  // The place the player's own row shows: 1-based, 0 for "99+".
  int shownPlace = 0;
  int star = 0;
  // Coins collected in the run.
  int extraCoins = 0;
  // The level's stored best when the results opened, and whether this run beat it.
  int bestBefore = 0;
  bool beatBest = false;

  engine::Ref<engine::Text> coinText;
  // The coin counter's icon, where the coins of the video fly to.
  engine::Ref<engine::GameObject> coinIcon;
  engine::Ref<engine::Text> runCoinText;
  engine::Ref<engine::Text> scoreText;
  engine::Ref<engine::Text> bestText;
  // "Cleared", "Failed" (or "Game over" for an endless run), above the stars.
  engine::Ref<engine::Text> verdictText;
  // The run's figures below the board: accuracy, the level's best ("New best" when beaten), the
  // longest combo, the judgement counts and the hit errors.
  engine::Ref<engine::Text> accuracyText;
  engine::Ref<engine::Text> bestLineText;
  engine::Ref<engine::Text> maxComboText;
  engine::Ref<engine::Text> judgedText;
  engine::Ref<HitErrorStrip> hitErrorStrip;
  engine::Ref<engine::Text> hitErrorText;
  engine::Ref<engine::Text> songNameText;
  engine::Ref<engine::Text> difficultyText;
  engine::Ref<engine::GameObject> newBest;
  engine::Ref<engine::Animator> starAnim;
  std::array<engine::Ref<engine::Image>, 3> greyStars;
  std::array<engine::Ref<engine::Image>, 3> brightStars;
  engine::Ref<engine::GameObject> videoBtn;
  engine::Ref<engine::Text> videoText;
  engine::Ref<engine::GameObject> closeBtn;
  engine::Ref<engine::GameObject> againBtn;
  engine::Ref<engine::GameObject> nextBtn;
  engine::Ref<engine::Text> nextModeText;
  engine::Ref<engine::GameObject> adItem;
  engine::Ref<AppIcon> adIcon;
  std::array<RankRow, 5> rankRows;
  engine::Ref<engine::Text> nextSongName;
  engine::Ref<engine::Text> nextSongArtist;
  engine::Ref<engine::GameObject> nextSongItem;
  // Star-theme progress tip.
  engine::Ref<engine::GameObject> themeTip;
  std::array<engine::Ref<engine::GameObject>, 2> themePictures;
  engine::Ref<engine::Text> themeTipText;
  engine::Ref<engine::Text> themeCountText;
  engine::Ref<engine::Image> themeBar;
  engine::Ref<engine::GameObject> themeComplete;
  // Plays the run just shown again from its recording.
  engine::Ref<engine::GameObject> replayBtn;

  void Start() override;
  void OnDestroy() override;
  void RefreshUI() override;
  void OnHide(bool animation) override;

  void InitData();
  void BtnRefresh();
  void ScoreAction(engine::Text* text, int score, int num);
  void PlayStarSound(int star, float time);
  void ShowThemeTip();
  void RefreshCoin();
  void RefreshRank();
  void BtnRankClick();
  void GamePlayNext();
  void GameAgain();
  void CloseClick();
  void GoToMain();
  void CoinVideoBtnClick();
  // The triple-coins video was watched to the end (main thread).
  void GrantTripleCoins();
  void ShowRate();
  // The next song's play button.
  void BtnPlayClick();
  // "Watch replay": the run plays again from its recording, with the "Replay" banner.
  void WatchReplayClick();

  // The score count-up's step for `score`.
  static int ScoreStep(int score) { return score < 100 ? 1 : score / 100; }
  // The star theme the progress aims at (4, then 2), or 0 once both are unlocked; `index` gets
  // its position in the star-theme tables.
  static int StarThemeTarget(int& index);
  // "normal" -> "Normal".
  static std::string Capitalised(const std::string& text);
  // "Cleared", "Failed", or "Game over" for an endless run.
  static std::string VerdictOf(const Run& run);
  // "93.4%", or "-" when no note was judged.
  static std::string AccuracyLabel(std::optional<double> accuracy);
  // "Mean +4 ms   Spread 12 ms", or "No hits".
  static std::string HitErrorLabel(std::optional<double> meanMs, std::optional<double> spreadMs);

 private:
  void DressStars(bool crowns);
  void ShowNewBest();
  void ShowVerdict(const Run& run);
  void ShowFigures(const Run& run);
  // The shown next-step buttons spread over their row, in order: home, again, next, video or promotion.
  void LayOutButtons();
  void SetStartFill();
  void ShowNextSong();
  // The cross-promotion item, when wanted and the promotion list holds an app.
  void ShowPromotion(bool wanted);
  static bool HasPromotions();
  static int PlaceOf(const std::vector<RankDataPtr>& board, const RankDataPtr& entry);
  static void ShowPlace(RankRow& row, int place);
  float ParentHeight() const;
  static void PlayOnce(engine::GameObject* badge);
};
