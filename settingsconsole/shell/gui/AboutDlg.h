#pragma once
// The settings console's About box (dialog 100, command 57664): release and
// maker lines, the maker's web page and mail addresses as links, and the
// "Home Page" and "Other Products" buttons, over the box's own picture.
#include <QDialog>

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  static inline const QString kCaption = "About VarnelAuditor for File Server";
  static inline const QString kVersion = "Version 15.3";
  static inline const QString kBuild = "Build : 12355";
  static inline const QString kCompany = "Varnel Software";

  explicit CAboutDlg(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
