#include "widgets/moment_composer_form.h"

#include "state/moment_composer_state.h"
#include "theme/app_style.h"
#include "theme/moment_icons.h"
#include "theme/moments_theme.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace M = MomentsTheme;

namespace {

QStringList localFiles(const QMimeData *data) {
    QStringList out;
    if (data && data->hasUrls()) {
        for (const QUrl &u : data->urls()) {
            if (u.isLocalFile() && QFileInfo(u.toLocalFile()).isFile()) {
                out << u.toLocalFile();
            }
        }
    }
    return out;
}

QPixmap thumbnail(const QString &path, int side) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) {
        reader.setScaledSize(size.scaled(side * 2, side * 2, Qt::KeepAspectRatioByExpanding));
    }
    const QImage img = reader.read();
    if (img.isNull()) {
        return {};
    }
    const QImage square =
        img.scaled(side * 2, side * 2, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
            .copy(0, 0, side * 2, side * 2);
    QPixmap pm = QPixmap::fromImage(square);
    pm.setDevicePixelRatio(2.0);
    return pm;
}

}  // namespace

MomentTextEdit::MomentTextEdit(QWidget *parent) : QPlainTextEdit(parent) {}

bool MomentTextEdit::canInsertFromMimeData(const QMimeData *source) const {
    return source->hasImage() || !localFiles(source).isEmpty() ||
           QPlainTextEdit::canInsertFromMimeData(source);
}

void MomentTextEdit::insertFromMimeData(const QMimeData *source) {
    if (const QStringList files = localFiles(source); !files.isEmpty()) {
        Q_EMIT filesDropped(files);
        return;
    }
    if (source->hasImage()) {
        Q_EMIT imagePasted(qvariant_cast<QImage>(source->imageData()));
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}

MomentComposerForm::MomentComposerForm(MomentComposerState *state, const QString &hint,
                                       QWidget *parent)
    : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("momentComposerForm"));
    setAcceptDrops(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(M::composerTileGap * 2);

    text_ = new MomentTextEdit;
    text_->setObjectName(QStringLiteral("momentText"));
    text_->setPlaceholderText(hint);
    text_->setAccessibleName(hint);
    text_->setTabChangesFocus(true);
    const QFontMetrics fm(text_->font());
    text_->setFixedHeight(fm.lineSpacing() * M::textLines + 16);
    layout->addWidget(text_);
    connect(text_, &QPlainTextEdit::textChanged, this,
            [this] { state_->setText(text_->toPlainText()); });
    connect(text_, &MomentTextEdit::imagePasted, this,
            [this](const QImage &img) { _notice(state_->addImage(img)); });
    connect(text_, &MomentTextEdit::filesDropped, this,
            [this](const QStringList &paths) { _notice(state_->addFiles(paths)); });

    tiles_ = new QWidget;
    tiles_->setObjectName(QStringLiteral("momentTiles"));
    grid_ = new QGridLayout(tiles_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(M::composerTileGap);
    layout->addWidget(tiles_, 0, Qt::AlignLeft);

    auto *tools = new QHBoxLayout;
    tools->setSpacing(M::composerTileGap);
    auto tool = [&](const char *name, MomentIcons::Kind kind, const QString &label) {
        auto *b = new QToolButton;
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(MomentIcons::icon(kind, M::headerIcon, M::headerIconColor));
        b->setText(label);
        b->setToolTip(label);
        b->setAccessibleName(label);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoRaise(true);
        tools->addWidget(b);
        return b;
    };
    addPictures_ = tool("momentAddPictures", MomentIcons::Kind::camera, QStringLiteral("添加图片"));
    addVideo_ = tool("momentAddVideo", MomentIcons::Kind::play, QStringLiteral("添加视频"));
    tools->addStretch(1);
    auto *who = new QLabel(QStringLiteral("谁可以看"));
    tools->addWidget(who);
    visibility_ = new QComboBox;
    visibility_->setObjectName(QStringLiteral("momentVisibility"));
    visibility_->setAccessibleName(QStringLiteral("谁可以看"));
    visibility_->addItem(QStringLiteral("公开"), 0);
    visibility_->addItem(QStringLiteral("仅好友可见"), 1);
    visibility_->setItemData(0, QStringLiteral("所有人可见"), Qt::ToolTipRole);
    visibility_->setItemData(1, QStringLiteral("仅自己的好友可见"), Qt::ToolTipRole);
    who->setBuddy(visibility_);
    tools->addWidget(visibility_);
    layout->addLayout(tools);
    connect(addPictures_, &QToolButton::clicked, this, &MomentComposerForm::_pickPictures);
    connect(addVideo_, &QToolButton::clicked, this, &MomentComposerForm::_pickVideo);
    connect(visibility_, &QComboBox::currentIndexChanged, this,
            [this](int i) { state_->setVisibility(visibility_->itemData(i).toInt()); });

    auto *upload = new QHBoxLayout;
    uploadLine_ = new QLabel;
    uploadLine_->setObjectName(QStringLiteral("momentUploadLine"));
    AppStyle::setTextStyle(uploadLine_, M::count);
    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("momentUploadProgress"));
    progress_->setAccessibleName(QStringLiteral("上传进度"));
    progress_->setRange(0, 100);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(M::progressHeight);
    cancelUpload_ = new QPushButton(QStringLiteral("取消上传"));
    cancelUpload_->setObjectName(QStringLiteral("momentCancelUpload"));
    cancelUpload_->setAccessibleName(QStringLiteral("取消上传"));
    cancelUpload_->setCursor(Qt::PointingHandCursor);
    upload->addWidget(uploadLine_);
    upload->addWidget(progress_, 1);
    upload->addWidget(cancelUpload_);
    layout->addLayout(upload);
    connect(cancelUpload_, &QPushButton::clicked, state_, &MomentComposerState::cancel);
    connect(state_, &MomentComposerState::progressChanged, this, [this](double p) {
        progress_->setValue(int(p * 100));
        uploadLine_->setText(QStringLiteral("上传中 %1%").arg(int(p * 100)));
    });
    connect(state_, &MomentComposerState::changed, this, &MomentComposerForm::_sync);
    connect(state_, &MomentComposerState::cancelled, this,
            [this] { _notice(QStringLiteral("已取消上传")); });
    _sync();
}

int MomentComposerForm::tileCount() const {
    return grid_->count();
}

void MomentComposerForm::_notice(const QString &text) {
    if (!text.isEmpty()) {
        Q_EMIT noticeRequested(text);
    }
}

void MomentComposerForm::_sync() {
    const QStringList &images = state_->images();
    const bool video = !state_->video().isEmpty();
    // The tiles are rebuilt (and their pictures read) only when the
    // attachments change, not on every key typed.
    if (images != tiledImages_ || state_->video() != tiledVideo_) {
        tiledImages_ = images;
        tiledVideo_ = state_->video();
        _buildTiles();
    }
    tiles_->setVisible(!images.isEmpty() || video);
    const bool posting = state_->posting();
    addPictures_->setEnabled(!posting && !video && images.size() < MomentComposerState::kMaxImages);
    addVideo_->setEnabled(!posting && images.isEmpty() && !video);
    text_->setReadOnly(posting);
    visibility_->setEnabled(!posting);
    const bool uploading = posting && (!images.isEmpty() || video);
    progress_->setVisible(uploading);
    uploadLine_->setVisible(uploading);
    cancelUpload_->setVisible(uploading);
    cancelUpload_->setEnabled(state_->canCancel());
    if (text_->toPlainText() != state_->text()) {
        text_->setPlainText(state_->text());
    }
}

void MomentComposerForm::_buildTiles() {
    // Later, not now: the × that asked for this may still be in its click.
    while (QLayoutItem *item = grid_->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QStringList &images = state_->images();
    const bool video = !state_->video().isEmpty();
    auto tile = [this](int side, const QPixmap &face, const QString &name, int at,
                       std::function<void()> remove) {
        auto *t = new QLabel;
        t->setFixedSize(side, side);
        t->setAccessibleName(name);
        t->setAlignment(Qt::AlignCenter);
        t->setAttribute(Qt::WA_StyledBackground);
        t->setStyleSheet(QStringLiteral("background:%1;").arg(AppStyle::css(M::videoBackground)));
        if (!face.isNull()) {
            t->setPixmap(face);
        }
        auto *x = new QToolButton(t);
        x->setIcon(MomentIcons::icon(MomentIcons::Kind::remove, M::removeBadge, Qt::white));
        x->setIconSize(QSize(M::removeBadge, M::removeBadge));
        x->setAutoRaise(true);
        x->setToolTip(QStringLiteral("移除") + name);
        x->setAccessibleName(QStringLiteral("移除") + name);
        x->setCursor(Qt::PointingHandCursor);
        x->setFixedSize(M::removeBadge + 4, M::removeBadge + 4);
        x->move(side - M::removeBadge - 4, 0);
        connect(x, &QToolButton::clicked, this, std::move(remove));
        grid_->addWidget(t, at / 3, at % 3);
    };
    for (int i = 0; i < images.size(); ++i) {
        tile(M::composerTile, thumbnail(images[i], M::composerTile),
             QStringLiteral("第 %1 张图片").arg(i + 1), i, [this, i] { state_->removeImage(i); });
    }
    if (video) {
        tile(M::composerVideo, MomentIcons::pixmap(MomentIcons::Kind::play, M::playIcon, Qt::white),
             QStringLiteral("视频 ") + QFileInfo(state_->video()).fileName(), 0,
             [this] { state_->clearVideo(); });
    }
}

void MomentComposerForm::_pickPictures() {
    if (pickPicturesForTests) {
        _notice(state_->addImages(pickPicturesForTests()));
        return;
    }
    auto *dialog = new QFileDialog(this, QStringLiteral("添加图片"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::filesSelected, this,
            [this](const QStringList &paths) { _notice(state_->addImages(paths)); });
    dialog->open();
}

void MomentComposerForm::_pickVideo() {
    if (pickVideoForTests) {
        const QString path = pickVideoForTests();
        if (!path.isEmpty()) {
            _notice(state_->setVideo(path));
        }
        return;
    }
    auto *dialog = new QFileDialog(this, QStringLiteral("添加视频"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("视频 (*.mp4 *.mov *.m4v *.webm *.mkv *.avi)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString &path) { _notice(state_->setVideo(path)); });
    dialog->open();
}

void MomentComposerForm::dragEnterEvent(QDragEnterEvent *event) {
    if (!localFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void MomentComposerForm::dropEvent(QDropEvent *event) {
    _notice(state_->addFiles(localFiles(event->mimeData())));
    event->acceptProposedAction();
}
