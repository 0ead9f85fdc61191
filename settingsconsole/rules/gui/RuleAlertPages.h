#pragma once
// A rule's alert pages (e-mail 407, network 408, SMS 409): the recipients of
// each channel, chosen from the address books through the pickers (372, 373,
// 376). The pages keep their lists on screen only; the rule editor and the
// add-rule wizard read them when the rule is saved. Also the account windows
// of the "Send Alert Through" pane.
#include <QDialog>
#include <QString>
#include <QStringList>

#include "settingsstore/SettingsRecords.h"

class CCheckListCtrl;
class CListCtrl;
class QPushButton;

enum class AlertChannel { kEmail, kNetwork, kSms };

// The picker: the kind's stored recipients with check boxes.
class CRecipientPicker : public QDialog {
  Q_OBJECT

 public:
  CRecipientPicker(AlertChannel channel, QWidget* parent = nullptr);
  // Names and values of the rows checked at OK, in list order.
  const QStringList& Names() const { return names_; }
  const QStringList& Values() const { return values_; }

  void OnOk();
  // Opens the kind's add dialog through the main frame, then reads the list
  // again keeping the earlier check marks.
  void OnAddRecipient();
  CCheckListCtrl* List() const { return list_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Load();

  AlertChannel channel_;
  CCheckListCtrl* list_;
  QStringList names_, values_;
};

class CTovikDlgRMARRecipientEmailAc : public CRecipientPicker {
  Q_OBJECT
 public:
  explicit CTovikDlgRMARRecipientEmailAc(QWidget* parent = nullptr) : CRecipientPicker(AlertChannel::kEmail, parent) {}
};
class CTovikDlgRMARNWRecipientUserAc : public CRecipientPicker {
  Q_OBJECT
 public:
  explicit CTovikDlgRMARNWRecipientUserAc(QWidget* parent = nullptr)
      : CRecipientPicker(AlertChannel::kNetwork, parent) {}
};
class CTovikDlgRMARSmsRecipientAc : public CRecipientPicker {
  Q_OBJECT
 public:
  explicit CTovikDlgRMARSmsRecipientAc(QWidget* parent = nullptr) : CRecipientPicker(AlertChannel::kSms, parent) {}
};

// One channel's page, a child window of its host.
class CRuleAlertPage : public QWidget {
  Q_OBJECT

 public:
  CRuleAlertPage(AlertChannel channel, QWidget* parent = nullptr);

  // Appends the name column, in list order.
  bool GetRecipientNames(StringArray& names) const;
  // One row per name, with the value of the same index.
  void SetRecipients(const StringArray& names, const StringArray& values);
  // The host switches the list and buttons with its alert switch.
  void SetPageEnabled(bool on);

  void OnAddRecipient();
  void OnRemove();
  CListCtrl* List() const { return list_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  AlertChannel channel_;
  CListCtrl* list_;
  QPushButton* add_;
  QPushButton* remove_;
  QPushButton* settings_ = nullptr;
};

class CTovikRuleMgtSendAlertEmail : public CRuleAlertPage {
  Q_OBJECT
 public:
  explicit CTovikRuleMgtSendAlertEmail(QWidget* parent = nullptr) : CRuleAlertPage(AlertChannel::kEmail, parent) {}
};
class CTovikRuleMgtSendAlertNetwork : public CRuleAlertPage {
  Q_OBJECT
 public:
  explicit CTovikRuleMgtSendAlertNetwork(QWidget* parent = nullptr)
      : CRuleAlertPage(AlertChannel::kNetwork, parent) {}
};
class CTovikRuleMgtSendAlertSms : public CRuleAlertPage {
  Q_OBJECT
 public:
  explicit CTovikRuleMgtSendAlertSms(QWidget* parent = nullptr) : CRuleAlertPage(AlertChannel::kSms, parent) {}
};

// The "Send Alert Through" pane's account windows: the channel's stored
// recipients with check boxes and "Select All".
void RegisterAlertAccountWindows();
