#pragma once
#include <functional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class GameObject;
class ScrollRect;
class Transform;
}  // namespace engine

// The base of recycled vertical lists: a component on the list's content area that keeps only as
// many row objects as fit in the viewport plus one, and hands a row that scrolls out at one end
// the entry that comes in at the other. Derived lists fill a row with an entry (SetItemData) and
// rebuild their entries (ReloadData).
class LoopScrollContent : public engine::Component {
 public:
  using ItemTemplate = std::function<engine::GameObject*(engine::Transform* parent)>;

  // Builds one row under the content.
  ItemTemplate itemTemplate;
  // The visible viewport; carries the engine::ScrollRect that moves this content.
  engine::Ref<engine::GameObject> scrollView;
  int itemShowMaxNum = 0;
  glm::vec2 itemSizeDelta{680.0f, 150.0f};
  int listCount = 0;
  // Every row ever made by this list, in creation order.
  std::vector<engine::Ref<engine::GameObject>> ListItmes;
  int topIndex = 1;
  int bottomIndex = 0;
  glm::vec2 contentPos{0.0f};
  glm::vec2 contenSizeDelta{0.0f};

  // Sets the viewport and follows its scroll position.
  void BindScrollView(engine::GameObject* viewport);
  void InitView();
  // Called whenever the scroll position changes; moves at most one row.
  virtual void OnDrag();
  virtual void SetItemData(engine::GameObject* row, int index) = 0;
  virtual void ReloadData(int index) = 0;

  // OnDrag until no row moves: a jump of several rows in one change (the wheel, a fling, a
  // scripted scroll) still gives every row its entry.
  void SyncRows();
  // Scrolls so that entry `index` lies inside the viewport and has its row.
  void ScrollToIndex(int index);
  engine::ScrollRect* scrollRect() const;
  // Rebuilds the rows when the viewport's height has changed since the last InitView.
  void LateUpdate() override;
  float RowY(int index) const { return -itemSizeDelta.y * 0.5f - itemSizeDelta.y * static_cast<float>(index); }

 protected:
  float ContentY() const;
  void PlaceRow(engine::GameObject* row, int index, bool resetX);
  // The first or last active row among the content's children.
  engine::Transform* EndRow(bool last) const;

 private:
  int boundListener_ = 0;
  float builtForHeight_ = -1.0f;
};
