/*
 * Builds panels from layout files and checks the object trees that result. Dump writes a tree as
 * text, one line per object, which two tests compare whole with expected text held here or in
 * fixture files. The other tests look up single objects, press buttons by invoking onClick, and
 * write their own layouts as resources before PanelLayout loads them. The panels are built under
 * the UIManager's transform, which SetUp fetches before each test.
 */
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>

#include <fmt/format.h>

#include "content/ContentFixture.h"
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/io/Resources.h"
#include "engine/render/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "player/PlayerLocalData.h"
#include "ui/PanelLayout.h"
#include "ui/RemoveSongPanel.h"
#include "ui/UIBase.h"
#include "ui/UIManager.h"

namespace {

// A component's class, as the compiler names it ("engine::Image", "TaskListView").
std::string TypeName(const engine::Component& c) {
  // Given no buffer, __cxa_demangle allocates the result with malloc, so it has to be released
  // with free, and only after it has been copied into the string. On failure the status is not 0
  // and the raw typeid name is used instead; free accepts the null pointer left in that case. As
  // typeid is applied to a reference, it names the object's actual class and not just Component.
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(c).name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : typeid(c).name();
  std::free(name);
  return out;
}

// One line per object, depth first: what a player sees of it and what a script presses; with
// `full`, also whether a picture takes presses, how it is filled, and every component in order.
void Dump(const engine::GameObject* object, const std::string& path, std::string& out, bool full = false) {
  // The order and spacing of the parts appended here are a format that the expected texts match
  // character by character. A changed word or separator means updating the texts in this test and
  // those in the fixture files.
  out += path;
  if (!object->activeSelf()) out += " inactive";
  if (const auto* rect = object->GetComponent<engine::RectTransform>()) {
    const glm::vec2 at = rect->anchoredPosition();
    // The anchors written are the minimum ones; anchorMax is not part of the dump. Floats come out
    // in their shortest form, so 0.5 reads "0.5" and 600.0 reads "600".
    out += fmt::format(" at {},{} size {},{} anchors {},{}", at.x, at.y, rect->sizeDelta().x, rect->sizeDelta().y,
                       rect->anchorMin().x, rect->anchorMin().y);
  }
  if (const auto* image = object->GetComponent<engine::Image>()) {
    const glm::vec4 c = image->color();
    out += fmt::format(" image {} {},{},{},{}", image->sprite(), c.r, c.g, c.b, c.a);
    if (full && !image->raycastTarget()) out += " noraycast";
    // The fill is written for filled images alone, with the method as its enum number, so
    // renumbering that enum would change the full dumps.
    if (full && image->type() == engine::Image::Type::Filled) {
      out += fmt::format(" fill {} {}", static_cast<int>(image->fillMethod()), image->fillAmount());
    }
  }
  if (const auto* text = object->GetComponent<engine::Text>()) {
    const glm::vec4 c = text->color();
    // The text stands in quotes so that an empty one still shows, as '' does for the Question line
    // of RemoveSongPanel. Style and alignment are enum numbers here too.
    out += fmt::format(" text '{}' {} style {} anchor {} wrap {} {},{},{},{}", text->text(), text->fontSize(),
                       static_cast<int>(text->fontStyle()), static_cast<int>(text->alignment()), text->wrap(), c.r,
                       c.g, c.b, c.a);
  }
  if (object->GetComponent<engine::Button>()) out += " button";
  if (full) {
    out += " [";
    // The components are listed in the order the object holds them, so adding the same ones in
    // another order counts as a difference.
    for (const auto& c : object->components()) out += " " + TypeName(*c);
    out += " ]";
  }
  out += "\n";
  // Children follow their parent in sibling order, each with its name added to the path:
  // "RemoveSongPanel/Frame" and "Title" give "RemoveSongPanel/Frame/Title". A reordered child
  // therefore changes the dump even if nothing else does.
  for (const engine::Transform* child : object->transform().children()) {
    Dump(child->gameObject(), path + "/" + child->gameObject()->name(), out, full);
  }
}

// A file that cannot be opened gives an empty string and no error, so a caller has to check for
// empty text itself.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class PanelLayoutTest : public ContentFixture {
 protected:
  void SetUp() override {
    engine::Screen::Get().SetSize(720, 1280);
    PlayerLocalData::InitData();
    ui = UIManager::Instance();
  }
  // Callers pass the bare asset name; the prefix under which panels are looked up is added here.
  engine::GameObject* BuildPrefab(const std::string& asset) {
    return engine::Resources::InstantiatePrefab(UIManager::uiPath + asset, ui->transform());
  }

  UIManager* ui = nullptr;
};

// The panels built from their layout files are the trees their code built before (taken from
// that code): the same objects in the same order, at the same places, with the same looks and the
// same button names for scripts to press.
TEST_F(PanelLayoutTest, PanelsFromTheirLayoutsAreTheTreesTheirCodeBuilt) {
  // Each pair is an asset name and its whole dump, made of adjacent literals that the language
  // joins into one string. The roots read "inactive" because a panel is built hidden. The newline
  // at the end of each piece is needed, as Dump ends each object's line with one.
  const std::pair<const char*, const char*> kPanels[] = {
      {"RemoveSongPanel",
      "RemoveSongPanel inactive at 0,0 size 0,0 anchors 0,0\n"
      "RemoveSongPanel/Backdrop at 0,0 size 0,0 anchors 0,0 image white 0,0,0,0.6\n"
      "RemoveSongPanel/Frame at 0,0 size 600,440 anchors 0.5,0.5 image ui_panel 1,1,1,1\n"
      "RemoveSongPanel/Frame/Title at 0,160 size 520,70 anchors 0.5,0.5 text 'Remove song' 44 style 1 anchor 4 wrap false 1,1,1,1\n"
      "RemoveSongPanel/Frame/Question at 0,40 size 520,150 anchors 0.5,0.5 text '' 28 style 0 anchor 4 wrap true 1,1,1,1\n"
      "RemoveSongPanel/Frame/RemoveClick at -130,-140 size 220,86 anchors 0.5,0.5 image btn_red 1,1,1,1 button\n"
      "RemoveSongPanel/Frame/RemoveClick/Text at 0,0 size 0,0 anchors 0,0 text 'Remove' 34 style 0 anchor 4 wrap false 1,1,1,1\n"
      "RemoveSongPanel/Frame/KeepClick at 130,-140 size 220,86 anchors 0.5,0.5 image btn_grey 1,1,1,1 button\n"
      "RemoveSongPanel/Frame/KeepClick/Text at 0,0 size 0,0 anchors 0,0 text 'Keep' 34 style 0 anchor 4 wrap false 1,1,1,1\n"},
      {"GetHpPanel",
      "GetHpPanel inactive at 0,0 size 0,0 anchors 0,0\n"
      "GetHpPanel/Backdrop at 0,0 size 0,0 anchors 0,0 image white 0,0,0,0.6\n"
      "GetHpPanel/Frame at 0,0 size 560,520 anchors 0.5,0.5 image ui_panel 1,1,1,1\n"
      "GetHpPanel/Frame/Title at 0,190 size 480,70 anchors 0.5,0.5 text 'Extra lives' 48 style 1 anchor 4 wrap false 1,1,1,1\n"
      "GetHpPanel/Frame/Heart1 at -60,70 size 100,100 anchors 0.5,0.5 image fav_on 1,1,1,1\n"
      "GetHpPanel/Frame/Heart2 at 60,70 size 100,100 anchors 0.5,0.5 image fav_on 1,1,1,1\n"
      "GetHpPanel/Frame/Hint at 0,-40 size 480,60 anchors 0.5,0.5 text '+2 hearts for this run' 32 style 0 anchor 4 wrap false 0.85,0.88,1,1\n"
      "GetHpPanel/Frame/AcceptTouch at 0,-150 size 380,90 anchors 0.5,0.5 image btn_green 1,1,1,1 button\n"
      "GetHpPanel/Frame/AcceptTouch/Icon at -120,0 size 56,56 anchors 0.5,0.5 image icon_video 1,1,1,1\n"
      "GetHpPanel/Frame/AcceptTouch/Text at 30,0 size 260,70 anchors 0.5,0.5 text 'Watch a video' 34 style 1 anchor 4 wrap false 1,1,1,1\n"
      "GetHpPanel/Frame/CloseClick at 235,215 size 76,76 anchors 0.5,0.5 image btn_red 1,1,1,1 button\n"
      "GetHpPanel/Frame/CloseClick/Icon at 0,0 size 44,44 anchors 0.5,0.5 image icon_close 1,1,1,1\n"},
  };
  for (const auto& [asset, expected] : kPanels) {
    // The trace adds the asset name to a failure message, which would otherwise not tell which
    // panel of the loop differs.
    SCOPED_TRACE(asset);
    engine::GameObject* root = BuildPrefab(asset);
    ASSERT_NE(root, nullptr);
    std::string dump;
    Dump(root, root->name(), dump);
    // A mismatch does not stop the loop, so one run reports all the differing panels; a null root
    // does end the test, since Dump would dereference it.
    EXPECT_EQ(dump, expected);
  }
}

// The same for the panels moved to layouts later, against the trees their code built, dumped in
// full before the move (tests/fixtures/panel-trees): components, fills and press targets too.
TEST_F(PanelLayoutTest, MorePanelsFromTheirLayoutsAreTheTreesTheirCodeBuilt) {
  for (const char* asset : {"TipPanel", "MoreGamePanel", "RatePanel", "CoinShopPanel", "DailyPanel", "TrialPanel",
                            "TaskPanel", "RevivePanel", "DownLoadPanel", "ChallengePanel", "AddSongPanel"}) {
    SCOPED_TRACE(asset);
    const std::string expected = ReadFile(std::string(TEMPOSIGHT_SOURCE_DIR) + "/tests/fixtures/panel-trees/" + asset + ".txt");
    // ReadFile returns empty text for a missing fixture, so this check reports that by name
    // instead of as a mismatch with the whole tree.
    ASSERT_FALSE(expected.empty()) << "no tree of " << asset;
    engine::GameObject* root = BuildPrefab(asset);
    ASSERT_NE(root, nullptr);
    std::string dump;
    // The last argument asks for the full form, which the fixture files hold; a short dump would
    // lack the component lists and never match them.
    Dump(root, root->name(), dump, true);
    EXPECT_EQ(dump, expected);
  }
}

TEST_F(PanelLayoutTest, ThePanelsCodeFindsWhatItReadsAndItsButtonsCallItsHandlers) {
  auto* remove = BuildPrefab("RemoveSongPanel")->GetComponent<RemoveSongPanel>();
  ASSERT_NE(remove, nullptr);
  ASSERT_NE(remove->questionText.Get(), nullptr);
  // TextAt takes a path relative to the object it is given, so "Question" is looked up directly
  // under the frame. The panel's reference must be that same Text object and not just one with
  // equal content.
  EXPECT_EQ(remove->questionText.Get(), PanelLayout::TextAt(remove->bgform.Get(), "Question"));
  // The question is asked before Keep is pressed, so that the songId of 0 checked at the end comes
  // after a real request.
  remove->Ask(7, "Night Drive");
  EXPECT_NE(remove->questionText.Get()->text().find("Night Drive"), std::string::npos);
  engine::Transform* keep = remove->bgform.Get()->transform().Find("KeepClick");
  ASSERT_NE(keep, nullptr);
  // Invoke runs the button's listeners directly, with no pointer event and no frame in between, so
  // the effect can be checked on the next line.
  keep->gameObject()->GetComponent<engine::Button>()->onClick.Invoke();
  EXPECT_EQ(remove->songId, 0) << "Keep forgets the song it was asked about";
}

TEST_F(PanelLayoutTest, NodesNestAndEachButtonCallsTheHandlerOfItsName) {
  // Row holds one node of each remaining kind: a picture, a label and a button. The frame itself
  // is given four children, of which the one with only a position has no kind and is dropped,
  // which leaves the three counted at the end. "Sideways" is no known anchor, so the label Odd
  // tests the fallback.
  WriteResource("layouts/Probe", R"({
    "name": "ProbePanel", "frame": [400, 300], "dim": 0.25, "frameSprite": "ui_row",
    "children": [
      {"node": "Row", "at": [10, 20], "size": [300, 80], "children": [
        {"picture": "Icon", "at": [-100, 0], "size": [40, 40], "sprite": "circle", "colour": [1, 0, 0, 0.5]},
        {"label": "Value", "at": [50, 0], "size": [120, 40], "text": "7", "fontSize": 26, "anchor": "MiddleLeft"},
        {"button": "Go", "at": [120, 0], "size": [60, 40], "sprite": "btn_red", "text": "Go", "fontSize": 20}
      ]},
      {"button": "Stray", "at": [0, -100], "size": [60, 40], "sprite": "btn_grey"},
      {"at": [0, 0]},
      {"label": "Odd", "anchor": "Sideways"}
    ]})");
  int go = 0;
  const PanelLayout layout = PanelLayout::Load("layouts/Probe");
  // Build calls the function to get the handlers by button name. The table names Go but not Stray,
  // and the counter is captured by reference, so each call of the handler shows in the test's own
  // variable.
  auto parts = layout.Build<UIBase>(ui->transform(), [&go](UIBase*) { return PanelLayout::Handlers{{"Go", [&go] { ++go; }}}; });
  ASSERT_NE(parts.root, nullptr);
  EXPECT_EQ(parts.root->name(), "ProbePanel");
  EXPECT_EQ(parts.panel->bgform.Get(), parts.frame);
  EXPECT_EQ(parts.frame->GetComponent<engine::Image>()->sprite(), "ui_row");
  EXPECT_EQ(parts.frame->GetComponent<engine::RectTransform>()->sizeDelta(), glm::vec2(400.0f, 300.0f));
  // The backdrop hangs under the root, beside the frame and not inside it, and the layout's "dim"
  // of 0.25 becomes its alpha.
  EXPECT_FLOAT_EQ(parts.root->transform().Find("Backdrop")->gameObject()->GetComponent<engine::Image>()->color().a, 0.25f);

  engine::Transform* row = parts.frame->transform().Find("Row");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->gameObject()->GetComponent<engine::RectTransform>()->anchoredPosition(), glm::vec2(10.0f, 20.0f));
  EXPECT_EQ(row->Find("Icon")->gameObject()->GetComponent<engine::Image>()->color(), glm::vec4(1.0f, 0.0f, 0.0f, 0.5f));
  // A slash in the path steps down one level, so "Row/Value" reaches a label nested inside the Row
  // node.
  engine::Text* value = PanelLayout::TextAt(parts.frame, "Row/Value");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->text(), "7");
  EXPECT_EQ(value->fontSize(), 26);
  EXPECT_EQ(value->alignment(), engine::TextAnchor::MiddleLeft);

  engine::Transform* button = row->Find("Go");
  ASSERT_NE(button, nullptr);
  button->gameObject()->GetComponent<engine::Button>()->onClick.Invoke();
  EXPECT_EQ(go, 1);
  // A button the code gives no handler is still there (and logged); pressing it does nothing.
  engine::Transform* stray = parts.frame->transform().Find("Stray");
  ASSERT_NE(stray, nullptr);
  stray->gameObject()->GetComponent<engine::Button>()->onClick.Invoke();
  // The count is still 1 from the press of Go, which shows that Stray did not fall back to another
  // button's handler.
  EXPECT_EQ(go, 1);
  // The node without a kind is left out; the label with an unknown anchor is centred.
  EXPECT_EQ(parts.frame->transform().childCount(), 3);
  EXPECT_EQ(PanelLayout::TextAt(parts.frame, "Odd")->alignment(), engine::TextAnchor::MiddleCenter);
}

TEST_F(PanelLayoutTest, AMissingOrBrokenLayoutGivesABarePanelNamedAfterItsFile) {
  // The text stops inside the children array, so it is not valid JSON. Absent is never written,
  // which makes the two paths one unreadable and one missing layout.
  WriteResource("layouts/Broken", "{\"name\": \"Broken\", \"children\": [");
  for (const std::string path : {"layouts/Absent", "layouts/Broken"}) {
    SCOPED_TRACE(path);
    const PanelLayout layout = PanelLayout::Load(path);
    auto parts = layout.Build<UIBase>(ui->transform(), [](UIBase*) { return PanelLayout::Handlers{}; });
    ASSERT_NE(parts.root, nullptr);
    // The expected name is what follows the slash: in "layouts/Absent" the slash is at index 7, so
    // the text from index 8 on, "Absent", is the root's name.
    EXPECT_EQ(parts.root->name(), path.substr(path.find('/') + 1));
    ASSERT_NE(parts.frame, nullptr);
    // The frame is built even without a usable layout, so code that reaches into it finds an empty
    // object and not null.
    EXPECT_EQ(parts.frame->transform().childCount(), 0);
  }
}

}  // namespace
