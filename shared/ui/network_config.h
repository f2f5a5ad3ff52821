// The network settings dialog: the host and port of the table-sync server,
// two fields of Salaries.cfg.  It stores only what its user changed from
// what it showed.
#pragma once

#include "shared/settings/settings.h"
#include "shared/ui/form.h"

class QLineEdit;

class TFConfig : public FormBase {
 public:
  explicit TFConfig(QWidget* owner);

  // OK: closes with OK after saving when the user changed the host or port
  // from what the dialog showed (only that goes over the settings as the
  // program holds them then), with Cancel when he changed nothing; stays
  // open on an invalid port.
  void BSaveClick();

 private:
  SalariesConfig shown_;
  QLineEdit* EditHost;
  QLineEdit* EditPort;
};
