// The network settings dialog: the host and port of the table-sync server,
// two fields of Salaries.cfg.  It saves the settings only when they changed.
#pragma once

#include "shared/ui/form.h"

class QLineEdit;

class TFConfig : public FormBase {
 public:
  explicit TFConfig(QWidget* owner);

  // OK: closes with OK after saving when the host or port changed, with
  // Cancel when nothing changed; stays open on an invalid port.
  void BSaveClick();

 private:
  QLineEdit* EditHost;
  QLineEdit* EditPort;
};
