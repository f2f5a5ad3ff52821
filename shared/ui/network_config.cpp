#include "shared/ui/network_config.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/settings/settings.h"
#include "shared/ui/field_checks.h"
#include "shared/ui/messages.h"
#include "shared/values/texts.h"

namespace {

// A port is a 16-bit number above 0.
constexpr int kMinPort = 1;
constexpr int kMaxPort = 65535;

}  // namespace

TFConfig::TFConfig(QWidget* owner) : FormBase(owner, "FConfig", " Настройка за мрежова работа"_cp) {
  auto* LblHost = MakeControl<QLabel>(this, "LblHost", "IP адрес (име)"_cp);
  EditHost = MakeControl<QLineEdit>(this, "EditHost");
  EditHost->setMaxLength(255);
  auto* LblPort = MakeControl<QLabel>(this, "LblPort", "Порт"_cp);
  EditPort = MakeControl<QLineEdit>(this, "EditPort");
  EditPort->setMaxLength(5);
  auto* BSave = MakeControl<QPushButton>(this, "BSave", "OK");
  auto* BCancel = MakeControl<QPushButton>(this, "BCancel", "Отказ"_cp);
  BSave->setDefault(true);

  auto* fields = new QGridLayout;
  fields->addWidget(LblHost, 0, 0);
  fields->addWidget(EditHost, 0, 1);
  fields->addWidget(LblPort, 1, 0);
  fields->addWidget(EditPort, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BSave);
  buttons->addWidget(BCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);

  shown_ = CurrentSalariesConfig();
  SetControlText(EditHost, shown_.serverHost.str());
  SetControlText(EditPort, StrPrintf("%u", unsigned{shown_.serverPort}));

  connect(BSave, &QPushButton::clicked, this, [this] { BSaveClick(); });
  connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFConfig::BSaveClick() {
  // Compared with what the dialog showed: a host another copy stored
  // meanwhile is no change of this one's.
  SalariesConfig now = shown_;
  std::string host = ControlText(EditHost);
  TrimSpaces(host);
  if (host != shown_.serverHost.str()) now.serverHost.assign(host);

  std::string portText;
  if (!CheckEditValue(portText, EditPort, "Порт"_cp, ValueType::INTEGER, true)) return;
  // The port is kept in 16 bits: a number past them would be stored cut.
  const auto port = ParseInt64(portText);
  if (!port || *port < kMinPort || *port > kMaxPort) {
    ShowRangeError(EditPort, "Порт"_cp, kMinPort, kMaxPort);
    return;
  }
  now.serverPort = static_cast<std::uint16_t>(*port);

  if (now == shown_) {
    reject();
    return;
  }
  PutSalariesConfigChanges(shown_, now, CurrentSalariesConfig());
  (void)SaveSalariesConfig();  // a failure is told by the settings' sink
  accept();
}
