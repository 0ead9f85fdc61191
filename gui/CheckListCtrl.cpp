/*
 * Keeps the header's box and the rows' boxes in step in both directions. A header click sets the
 * check of each row, and the rows' dataChanged signals come back through OnItemChanged, which
 * recomputes the header image and then messages the parent. Header clicks and the recomputing wait
 * until InitHeaderCheckBox has run; the messages to the parent do not.
 */
#include "gui/CheckListCtrl.h"

#include <QItemSelection>

#include "gui/UserMessage.h"

CCheckHeadCtrl::CCheckHeadCtrl(CCheckListCtrl* list) : QHeaderView(Qt::Horizontal, list), list_(list) {
  setSectionsClickable(true);
  setHighlightSections(false);
  connect(this, &QHeaderView::sectionClicked, this, &CCheckHeadCtrl::OnItemClick);
}

void CCheckHeadCtrl::SetCheckImage(int image) {
  image_ = image;
  QIcon icon;
  // Image 2 needs a strip at least 48 pixels wide, (2 + 1) * 16. Image 0, or one past the strip's
  // end, shows no icon, though image_ still keeps the number.
  if (image > 0 && (image + 1) * 16 <= strip_.width()) icon = QIcon(strip_.copy(image * 16, 0, 16, 16));
  if (model() != nullptr && model()->columnCount() > 0) model()->setHeaderData(0, Qt::Horizontal, icon, Qt::DecorationRole);
  viewport()->update();
}

void CCheckHeadCtrl::OnItemClick(int section) {
  // Until the list sets its header up, the header is a plain one.
  if (section != 0 || !list_->IsHeaderInitialised()) return;
  // Decided before the loop, because each row that changes lets OnItemChanged rewrite image_: with
  // three unchecked rows it goes 2, 1, 1, 2.
  const bool check = image_ != kChecked;
  SetCheckImage(check ? kChecked : kUnchecked);
  for (int row = 0; row < list_->GetItemCount(); ++row) list_->SetCheck(row, check);
}

CCheckListCtrl::CCheckListCtrl(QWidget* parent) : CListCtrl(parent), head_(new CCheckHeadCtrl(this)) {
  setHeader(head_);
  // The view resets these when it takes the header.
  head_->setStretchLastSection(false);
  head_->setSectionsClickable(true);
  connect(model(), &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
            OnItemChanged(roles.isEmpty() || roles.contains(Qt::CheckStateRole));
          });
  // A selection change is a change of the rows' state: once per row.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection& deselected) {
            // The indexes come one per column, so the set folds them into rows; moving the
            // selection from row 2 to row 5 gives two calls.
            QSet<int> rows;
            for (const QModelIndex& index : selected.indexes()) rows.insert(index.row());
            for (const QModelIndex& index : deselected.indexes()) rows.insert(index.row());
            for (int i = 0; i < rows.size(); ++i) OnItemChanged(false);
          });
}

bool CCheckListCtrl::InitHeaderCheckBox(const QString& strip) {
  if (initialised_) return true;
  // The strip goes in first, as SetCheckImage cuts its icon from it.
  head_->SetImages(QPixmap(strip));
  head_->SetCheckImage(CCheckHeadCtrl::kUnchecked);
  initialised_ = true;
  return true;
}

void CCheckListCtrl::OnItemChanged(bool stateChanged) {
  if (initialised_ && stateChanged) {
    bool anyUnchecked = false;
    for (int row = 0; row < GetItemCount() && !anyUnchecked; ++row) anyUnchecked = !GetCheck(row);
    const int image = anyUnchecked ? CCheckHeadCtrl::kUnchecked : CCheckHeadCtrl::kChecked;
    if (image != head_->GetCheckImage()) head_->SetCheckImage(image);
  }
  if (notifyParent_) SendUserMessage(parentWidget(), kItemChangedMessage, 0, 0);
}
