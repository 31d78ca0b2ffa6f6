#pragma once
// The screen gallery's registry: each file of this folder adds its scenes with
// TRELVANE_GALLERY_SCENES, so that screens of different areas never share a file.

#include "app/shell/main_window.h"
#include "app/start/app_start_error.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace trelvane::app::gallery {

enum class Language { english, french, pseudo };

// Texts that stand for data from outside the interface, in the gallery's language so that the
// French pictures read as a French user would see them.
class Fixtures {
  public:
    explicit Fixtures(Language language) : m_language(language) {
        m_texts.insert(QString::fromLatin1(kContactAddress));
    }
    QString operator()(const QString &english, const QString &french) {
        const QString text = m_language == Language::french ? french : english;
        m_texts.insert(text);
        return text;
    }
    const QSet<QString> &texts() const { return m_texts; }

  private:
    Language m_language;
    QSet<QString> m_texts;
};

struct Scene {
    const char *name;
    std::function<void(MainWindow &, Fixtures &)> build;
};

// Every registered scene, in the order of registration (files in link order).
QList<Scene> &scenes();

// Once the scene's window is shown, gives the keyboard focus to its descendant `objectName`
// ("outer/inner" for a control inside another), as Tab would: the scenes named "…focus…" show a
// control's focus ring.
void focusWhenShown(MainWindow &window, const char *objectName);

// The personal vaults a scene made go when it ends (once its window is gone): every scene's home
// is the vault list, which then shows the same vaults whatever scenes ran before it and in
// whichever order the scenes were registered.
class SceneVaults {
  public:
    explicit SceneVaults(CoreContext &core);
    ~SceneVaults();
    SceneVaults(const SceneVaults &) = delete;
    SceneVaults &operator=(const SceneVaults &) = delete;

  private:
    CoreContext &m_core;
    QSet<std::int64_t> m_before;
};

struct SceneRegistration {
    explicit SceneRegistration(QList<Scene> added) { scenes().append(added); }
};

} // namespace trelvane::app::gallery

#define TRELVANE_GALLERY_CONCAT2(a, b) a##b
#define TRELVANE_GALLERY_CONCAT(a, b) TRELVANE_GALLERY_CONCAT2(a, b)
// TRELVANE_GALLERY_SCENES({{"name", [](MainWindow &window, Fixtures &fx) {...}}, ...});
#define TRELVANE_GALLERY_SCENES(...)                                                               \
    static const ::trelvane::app::gallery::SceneRegistration TRELVANE_GALLERY_CONCAT(              \
        g_galleryScenes, __COUNTER__)(__VA_ARGS__)
