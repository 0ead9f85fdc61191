#pragma once
// The tabbed views of the alert channels: "Message Service Settings" (view
// 18: e-mail 51, network 52, SMS accounts 53) and "Add Recipient" (view 19:
// e-mail 54, network 55, SMS 56 recipients). Each tab's buttons send
// WM_USER+14 with the tab's view id to the main frame; after the frame has
// handled a command (the dialog it opened has closed) the tab reads its rows
// from the store again, so its grid always shows what is stored.
#include <QFont>
#include <QString>

#include <functional>
#include <vector>

#include "settingsconsole/shell/GridRows.h"
#include "settingsconsole/shell/gui/AddSwitchView.h"

class QPushButton;
class QToolButton;
class CTovikNonExpPlainGrid;
class CSettingDBManagement;

class CTovikAccountTabView : public CTovikSetViewIDView {
  Q_OBJECT

 public:
  struct Button {
    int id;
    QString glyph;
    QString tip;
    bool followsSelection = false;  // Modify and Remove
  };
  struct Layout {
    int viewId;
    int gridId;  // 0: no grid (the network tab of view 18)
    QStringList columns;
    QList<int> widths;
    std::vector<Button> buttons;
    QString caption;
    QString text;
    // The rows the grid shows; empty: the grid is the main frame's to fill.
    std::function<console::GridRows(CSettingDBManagement&)> rows;
    // The recipient tabs' description under the grid; empty for the others.
    QString description = {};
    // The message service tabs' own Save and Print (0: none) and Help at the bottom.
    int saveId = 0;
    int printId = 0;
    bool help = false;
  };

  CTovikAccountTabView(const Layout& layout, QWidget* parent);

  CTovikGridBase* ViewGrid() const override;
  CTovikNonExpPlainGrid* Grid() const { return grid_; }
  // Reads the rows from the store again (when the tab has its own reader).
  void Refill();

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void SendCommand(int command);

  Layout layout_;
  CTovikNonExpPlainGrid* grid_ = nullptr;
  std::vector<QToolButton*> buttons_;
  QPushButton* save_ = nullptr;
  QPushButton* print_ = nullptr;
  QPushButton* help_ = nullptr;
  QFont captionFont_;
};

class CTovikMessageServiceSettingsView : public CTovikAddSwitchView {
  Q_OBJECT

 public:
  explicit CTovikMessageServiceSettingsView(QWidget* parent = nullptr);
  CTovikAccountTabView* Tab(int viewId) const;

 protected:
  bool event(QEvent* event) override;
};

class CTovikRecipientView : public CTovikAddSwitchView {
  Q_OBJECT

 public:
  explicit CTovikRecipientView(QWidget* parent = nullptr);
  CTovikAccountTabView* Tab(int viewId) const;
  // The e-mail recipients' grid: the main frame fills it for view 19.
  CTovikGridBase* ViewGrid() const override;
  QWidget* UpdateBanner() const override { return banner_; }

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* banner_;
};
