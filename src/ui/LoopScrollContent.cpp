/*
 * Keeps a long vertical list on a few row objects by moving a row that scrolls out at one end to
 * the other. InitView sizes the content, builds or reuses the rows and puts entry 0 at the top;
 * after that a scroll change runs SyncRows, which repeats OnDrag until the rows match the
 * content's position. The indices move as a pair, topIndex being bottomIndex + 1, and the active
 * rows stand in sibling order by entry. listCount, itemSizeDelta and the viewport must be set
 * before InitView.
 */
#include "ui/LoopScrollContent.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

void LoopScrollContent::BindScrollView(engine::GameObject* viewport) {
  // The old listener goes before scrollView changes, because scrollRect() finds the ScrollRect
  // through scrollView. A boundListener_ of 0 means that nothing is bound.
  if (engine::ScrollRect* old = scrollRect(); old && boundListener_) old->onValueChanged.RemoveListener(boundListener_);
  scrollView = viewport;
  boundListener_ = 0;
  engine::ScrollRect* scroll = scrollRect();
  if (!scroll) return;
  // The callback holds a Ref and checks it, so a scroll change after the list was destroyed does
  // nothing.
  engine::Ref<LoopScrollContent> self(this);
  boundListener_ = scroll->onValueChanged.AddListener([self](glm::vec2) {
    if (LoopScrollContent* list = self.Get()) list->SyncRows();
  });
}

engine::ScrollRect* LoopScrollContent::scrollRect() const {
  engine::GameObject* view = scrollView.Get();
  return view ? view->GetComponent<engine::ScrollRect>() : nullptr;
}

float LoopScrollContent::ContentY() const {
  engine::RectTransform* rect = engine::RectTransform::Of(gameObject());
  return rect ? rect->anchoredPosition().y : 0.0f;
}

void LoopScrollContent::PlaceRow(engine::GameObject* row, int index, bool resetX) {
  engine::RectTransform* rect = engine::RectTransform::Of(row);
  if (!rect) return;
  const float x = resetX ? 0.0f : rect->anchoredPosition().x;
  rect->SetAnchoredPosition({x, RowY(index)});
  if (resetX) {
    glm::vec3 p = row->transform().localPosition();
    row->transform().SetLocalPosition({p.x, p.y, 0.0f});
  }
}

void LoopScrollContent::InitView() {
  engine::RectTransform* viewRect = engine::RectTransform::Of(scrollView.Get());
  const float viewHeight = viewRect ? viewRect->rect().height : 0.0f;
  builtForHeight_ = viewHeight;
  const float rowHeight = std::max(1.0f, itemSizeDelta.y);
  // A 670-unit viewport and 136-unit rows give 4 + 1 = 5. A longer list gets one row more, so six
  // rows cover 816 units and the viewport stays full while the content moves by up to one row.
  itemShowMaxNum = static_cast<int>(viewHeight / rowHeight) + 1;
  topIndex = 1;
  bottomIndex = 0;
  contentPos = glm::vec2(0.0f);

  engine::RectTransform* content = engine::RectTransform::Of(gameObject());
  if (content) {
    // With the pivot on the top edge a new height extends the content downwards, and RowY counts
    // down from that edge. The height leaves one row to spare after the last entry.
    content->SetPivot({0.5f, 1.0f});
    content->SetSizeDelta({content->sizeDelta().x, rowHeight * static_cast<float>(listCount + 1)});
    contenSizeDelta = content->sizeDelta();
  }
  engine::Transform& self = gameObject()->transform();
  // Existing rows are hidden first and then reused from the front, so a shorter list leaves its
  // surplus rows inactive instead of destroying them.
  for (engine::Transform* child : self.children()) child->gameObject()->SetActive(false);

  const int rows = itemShowMaxNum < listCount ? itemShowMaxNum + 1 : listCount;
  for (int index = 0; index < rows; ++index) {
    engine::GameObject* row = nullptr;
    if (index < self.childCount()) {
      row = self.GetChild(index)->gameObject();
    } else if (itemTemplate) {
      row = itemTemplate(&self);
      if (!row) break;
      if (engine::RectTransform* rect = engine::RectTransform::Of(row)) rect->SetAnchors({0.5f, 1.0f}, {0.5f, 1.0f});
      ListItmes.emplace_back(row);
    } else {
      break;
    }
    row->SetActive(true);
    PlaceRow(row, index, true);
    SetItemData(row, index);
  }
  if (engine::ScrollRect* scroll = scrollRect()) {
    scroll->StopMovement();
    scroll->SetVerticalNormalizedPosition(1.0f);
  }
}

engine::Transform* LoopScrollContent::EndRow(bool last) const {
  // Rows a shorter list left inactive never take part in the recycling.
  const auto& children = gameObject()->transform().children();
  if (last) {
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if ((*it)->gameObject()->activeSelf()) return *it;
    }
  } else {
    for (engine::Transform* child : children) {
      if (child->gameObject()->activeSelf()) return child;
    }
  }
  return nullptr;
}

void LoopScrollContent::OnDrag() {
  if (!EndRow(false)) return;
  const float rowHeight = itemSizeDelta.y;
  // Scrolled down past the top row: it becomes the row after the last.
  if (ContentY() > contentPos.y + rowHeight * static_cast<float>(topIndex)) {
    // With topIndex 1 and itemShowMaxNum 5 the rows hold entries 0 to 5, so the freed row takes
    // entry 6. At the end of the list nothing moves and the indices stay.
    const int index = topIndex + itemShowMaxNum;
    if (index < listCount) {
      bottomIndex = topIndex;
      topIndex += 1;
      engine::Transform* row = EndRow(false);
      row->SetAsLastSibling();
      SetItemData(row->gameObject(), index);
      PlaceRow(row->gameObject(), index, false);
    }
  }
  // Scrolled up past the first shown entry: the last row becomes the one before it.
  if (bottomIndex > 0 && ContentY() < contentPos.y + rowHeight * static_cast<float>(bottomIndex)) {
    topIndex = bottomIndex;
    bottomIndex -= 1;
    const int index = bottomIndex;
    if (itemShowMaxNum + index >= listCount) return;
    engine::Transform* row = EndRow(true);
    row->SetAsFirstSibling();
    SetItemData(row->gameObject(), index);
    PlaceRow(row->gameObject(), index, false);
  }
}

void LoopScrollContent::SyncRows() {
  // Each pass moves at most one row; a whole list's worth bounds the passes.
  for (int pass = 0; pass <= listCount + 1; ++pass) {
    const int top = topIndex;
    const int bottom = bottomIndex;
    OnDrag();
    if (top == topIndex && bottom == bottomIndex) return;
  }
}

void LoopScrollContent::ScrollToIndex(int index) {
  engine::ScrollRect* scroll = scrollRect();
  engine::RectTransform* viewRect = engine::RectTransform::Of(scrollView.Get());
  if (!scroll || !viewRect || index < 0 || index >= listCount) return;
  scroll->StopMovement();
  const float rowHeight = itemSizeDelta.y;
  const float viewHeight = viewRect->rect().height;
  const float rowTop = rowHeight * static_cast<float>(index);
  const float rowBottom = rowTop + rowHeight;
  // The offset changes only as far as needed: with 136-unit rows entry 6 spans 816 to 952, so a
  // 670-unit viewport at offset 0 moves to 282.
  float offset = scroll->scrollOffset();
  if (rowTop < offset) offset = rowTop;
  if (rowBottom > offset + viewHeight) offset = rowBottom - viewHeight;
  scroll->SetScrollOffset(offset);
  SyncRows();
}

void LoopScrollContent::LateUpdate() {
  // A resized window changes the viewport's height, and with it how many rows it needs.
  engine::RectTransform* viewRect = engine::RectTransform::Of(scrollView.Get());
  if (!viewRect || builtForHeight_ < 0.0f) return;
  const float height = viewRect->rect().height;
  if (std::abs(height - builtForHeight_) < 0.5f) return;
  engine::ScrollRect* scroll = scrollRect();
  // Read before InitView, which scrolls back to the top. Restoring it needs SyncRows, since the
  // rebuilt rows start again at entry 0.
  const float offset = scroll ? scroll->scrollOffset() : 0.0f;
  InitView();
  if (scroll) {
    scroll->SetScrollOffset(offset);
    SyncRows();
  }
}
