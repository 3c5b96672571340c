#include "pages/add_friend_page.h"

#include "router.h"
#include "services/api_exception.h"
#include "services/upload_service.h"
#include "state/auth_state.h"
#include "state/contacts_state.h"
#include "theme/app_style.h"
#include "theme/contacts_theme.h"
#include "utils/async.h"
#include "utils/tovi_link.h"
#include "widgets/avatar.h"
#include "widgets/busy_button.h"
#include "widgets/contact_list_delegate.h"
#include "widgets/contact_list_model.h"
#include "widgets/notice.h"
#include "widgets/progress_ring.h"
#include "widgets/qr_view.h"
#include "widgets/text_prompt_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace C = ContactsTheme;

namespace {

constexpr const char *kTag = "[contacts] ";
constexpr int kMessageMaxLength = 50;

enum Page { mine, busy, none, results };

// A row of the entry card: a title over a grey line, the whole row one button.
QPushButton *entryRow(const QString &title, const QString &subtitle, const char *name) {
    auto *b = new QPushButton(title + QLatin1Char('\n') + subtitle);
    b->setObjectName(QLatin1String(name));
    b->setAccessibleName(title);
    b->setAccessibleDescription(subtitle);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 8px 12px; }"));
    return b;
}

}  // namespace

AddFriendPage::AddFriendPage(QString initialQuery, AuthState &auth, ContactsState &contacts,
                             Router *router, QWidget *parent)
    : PageFrame(QStringLiteral("添加好友"), router, parent)
    , auth_(auth)
    , contacts_(contacts)
    , initialQuery_(std::move(initialQuery).trimmed()) {
    setObjectName(QStringLiteral("addFriendPage"));
    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 8, 12, 8);
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("addFriendPageSearch"));
    search_->setPlaceholderText(QStringLiteral("输入 汀语号 / 手机 / 邮箱"));
    search_->setAccessibleName(QStringLiteral("输入 汀语号 / 手机 / 邮箱"));
    search_->setClearButtonEnabled(true);
    searchButton_ = new BusyButton(QStringLiteral("搜索"));
    searchButton_->setObjectName(QStringLiteral("addFriendPageSearchButton"));
    searchButton_->setAccessibleName(QStringLiteral("搜索"));
    searchButton_->setProperty("role", "primary");
    row->addWidget(search_, 1);
    row->addWidget(searchButton_);
    bodyLayout()->addLayout(row);
    connect(search_, &QLineEdit::returnPressed, this, &AddFriendPage::search);
    connect(searchButton_, &QPushButton::clicked, this, &AddFriendPage::search);

    entries_ = new QWidget;
    auto *el = new QVBoxLayout(entries_);
    el->setContentsMargins(12, 0, 12, 0);
    el->setSpacing(0);
    auto *scan =
        entryRow(QStringLiteral("扫一扫"), QStringLiteral("扫描好友的二维码"), "scanEntry");
    auto *myQr =
        entryRow(QStringLiteral("我的二维码"), QStringLiteral("让朋友扫一扫加我"), "myQrEntry");
    connect(scan, &QPushButton::clicked, this, [this] { startDetached(_scan(), kTag); });
    connect(myQr, &QPushButton::clicked, this, [this] {
        if (this->router()) {
            startDetached(this->router()->push(QStringLiteral("/me/qrcode")), kTag);
        }
    });
    el->addWidget(scan);
    el->addWidget(myQr);
    bodyLayout()->addWidget(entries_);

    body_ = new QStackedWidget;
    // The user's own card.
    auto *minePage = new QWidget;
    auto *ml = new QVBoxLayout(minePage);
    ml->setSpacing(8);
    const QString nick = auth_.nickname().value_or(QString());
    const QString xid = auth_.xid().value_or(QString());
    ml->addStretch(1);
    ml->addWidget(new Avatar(UploadService::resolve(auth_.avatarUrl()), nick, 64), 0,
                  Qt::AlignHCenter);
    auto *name = new QLabel(nick);
    name->setObjectName(QStringLiteral("myCardName"));
    name->setAlignment(Qt::AlignCenter);
    AppStyle::setTextStyle(name, C::cardName);
    ml->addWidget(name);
    if (!xid.isEmpty()) {
        auto *x = new QLabel(QStringLiteral("汀语号：") + xid);
        x->setObjectName(QStringLiteral("myCardXid"));
        x->setAlignment(Qt::AlignCenter);
        AppStyle::setTextStyle(x, C::cardLine);
        ml->addWidget(x);
    }
    qrText_ = ToviLink::addFriendText(xid);
    auto *qr = new QrView(C::qrOnCard);
    qr->setObjectName(QStringLiteral("myCardQr"));
    qr->setAccessibleName(QStringLiteral("我的二维码"));
    qr->setText(qrText_);
    ml->addWidget(qr, 0, Qt::AlignHCenter);
    auto *caption = new QLabel(QStringLiteral("扫一扫上面的二维码图案，加我为朋友"));
    caption->setAlignment(Qt::AlignCenter);
    AppStyle::setTextStyle(caption, C::cardLine);
    ml->addWidget(caption);
    ml->addStretch(2);
    body_->addWidget(minePage);

    auto *busyPage = new QWidget;
    auto *bl = new QVBoxLayout(busyPage);
    auto *ring = new ProgressRing(busyPage, AppTheme::light.accent);
    ring->setFixedSize(24, 24);
    bl->addWidget(ring, 0, Qt::AlignHCenter | Qt::AlignTop);
    body_->addWidget(busyPage);

    auto *noneLabel = new QLabel(QStringLiteral("暂无结果"));
    noneLabel->setObjectName(QStringLiteral("addFriendNoResults"));
    noneLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    AppStyle::setTextStyle(noneLabel, AppTheme::light.bodySmall);
    body_->addWidget(noneLabel);

    model_ = new ContactListModel(this);
    results_ = new QListView;
    results_->setObjectName(QStringLiteral("addFriendPageResults"));
    results_->setAccessibleName(QStringLiteral("搜索结果"));
    results_->setModel(model_);
    auto *delegate = new ContactListDelegate(results_);
    results_->setItemDelegate(delegate);
    results_->setUniformItemSizes(true);
    results_->setFrameShape(QFrame::NoFrame);
    results_->setSelectionMode(QAbstractItemView::NoSelection);
    results_->setMouseTracking(true);
    results_->viewport()->setAttribute(Qt::WA_Hover);
    connect(delegate, &ContactListDelegate::actionClicked, this, [this](const QModelIndex &i) {
        startDetached(sendTo(i.data(ContactListModel::IdRole).toString()), kTag);
    });
    connect(results_, &QListView::activated, this, [this](const QModelIndex &i) {
        if (!i.data(ContactListModel::ActionsRole).toStringList().isEmpty()) {
            startDetached(sendTo(i.data(ContactListModel::IdRole).toString()), kTag);
        }
    });
    body_->addWidget(results_);
    bodyLayout()->addWidget(body_, 1);
    _sync();
}

void AddFriendPage::showEvent(QShowEvent *event) {
    PageFrame::showEvent(event);
    if (shownOnce_) {
        return;
    }
    shownOnce_ = true;
    QPointer<AddFriendPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) {
            return;
        }
        if (!self->initialQuery_.isEmpty()) {
            self->search_->setText(self->initialQuery_);
            self->search();
        } else {
            self->search_->setFocus();
        }
    });
}

QString AddFriendPage::shownState() const {
    static const char *names[] = {"mine", "searching", "none", "results"};
    return QLatin1String(names[body_->currentIndex()]);
}

QString AddFriendPage::myQrText() const {
    return qrText_;
}

void AddFriendPage::search() {
    const QString text = search_->text().trimmed();
    if (text.isEmpty() || searching_) {
        return;
    }
    startDetached(_search(text), kTag);
}

QCoro::Task<> AddFriendPage::_search(QString text) {
    QPointer<AddFriendPage> self(this);
    searching_ = true;
    searched_ = true;
    _sync();
    try {
        QList<UserRecord> list = co_await contacts_.search(std::move(text));
        if (!self) {
            co_return;
        }
        self->found_ = std::move(list);
    } catch (const std::exception &e) {
        // The previous results stay.
        qInfo().noquote() << kTag << "search failed:" << e.what();
        if (!self) {
            co_return;
        }
    }
    self->searching_ = false;
    self->_sync();
    Q_EMIT self->searchFinished();
}

QCoro::Task<> AddFriendPage::_scan() {
    if (!router()) {
        co_return;
    }
    QPointer<AddFriendPage> self(this);
    const QVariant result = co_await router()->push(QStringLiteral("/scan"));
    if (self && result.isValid()) {
        self->handleScanResult(result.toString());
    }
}

void AddFriendPage::handleScanResult(const QString &text) {
    if (text.isEmpty()) {
        return;
    }
    // Only the program's own links are followed; the 汀语号 they carry goes
    // to the user search, never further.
    if (const std::optional<ToviLink> link = ToviLink::parse(text)) {
        search_->setText(link->xid);
        search();
        return;
    }
    Notice::show(this, QStringLiteral("不支持的二维码：") + text, Notice::timings().phoneMs);
}

QCoro::Task<> AddFriendPage::sendTo(QString userId) {
    if (userId.isEmpty()) {
        co_return;
    }
    QPointer<AddFriendPage> self(this);
    QWidget *parent = this;
    const std::optional<QString> message =
        co_await promptText(parent, QStringLiteral("好友请求"), QStringLiteral("附加留言"),
                            QStringLiteral("我是 ") + auth_.nickname().value_or(QString()),
                            QStringLiteral("发送"), kMessageMaxLength);
    if (!message || !self) {
        co_return;
    }
    try {
        QString target = userId;
        QString text = *message;
        co_await self->contacts_.sendRequest(std::move(target), std::move(text));
        if (self) {
            Notice::show(self, QStringLiteral("已发送好友请求"), Notice::timings().phoneMs);
            Q_EMIT self->requestSent(userId);
        }
    } catch (const std::exception &e) {
        if (self) {
            Notice::show(self, QStringLiteral("发送失败: ") + ApiException::textOf(e),
                         Notice::timings().phoneMs);
        }
    }
}

void AddFriendPage::_sync() {
    searchButton_->setBusy(searching_);
    entries_->setVisible(!searched_);
    std::vector<ContactRow> rows;
    for (const UserRecord &u : std::as_const(found_)) {
        ContactRow r;
        r.id = u.id();
        r.name = u.nickname();
        if (u.xidIfSent()) {
            r.subtitle = QStringLiteral("汀语号：") + u.xid();
        }
        r.avatarUrl = UploadService::resolve(u.avatarUrl());
        r.seed = r.id;
        r.actions = {QStringLiteral("添加")};
        rows.push_back(std::move(r));
    }
    model_->setRows(std::move(rows));
    Page page = mine;
    if (searching_) {
        page = busy;
    } else if (searched_) {
        page = model_->rowCount() == 0 ? none : results;
    }
    body_->setCurrentIndex(page);
}
