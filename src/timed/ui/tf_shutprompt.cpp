#include "timed/ui/tf_shutprompt.h"

#include "ui_tf_shutprompt.h"

namespace lumora {

Tf_shutprompt::Tf_shutprompt(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), m_ui(std::make_unique<Ui::Tf_shutprompt>())
{
    m_ui->setupUi(this);
    connect(m_ui->Button1, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->cancelTaskButton, &QPushButton::clicked, this, [this] {
        close();
        Q_EMIT cancelRequested();
    });
}

Tf_shutprompt::~Tf_shutprompt() = default;

void Tf_shutprompt::showNotice(const QString& notice)
{
    m_ui->Label2->setText(notice);
    // Raised, not activated: a notice every second must not take the keyboard from the user's typing.
    if (isHidden())
        show();
    raise();
}

} // namespace lumora
