#include "ui/results/excerptopen.h"

#include <new>
#include <stdexcept>

#include "core/excerpt/excerpt.h"
#include "core/text/displaytext.h"
#include "core/text/searchtextforms.h"
#include "core/text/shorttext.h"
#include "ui/browse/browse.h"
#include "ui/platform/platform.h"

namespace {

// The loader's view of the browse window being prepared.
class BrowseSink : public mizutori::ExcerptSink {
 public:
  explicit BrowseSink(TfrmBrowse& window) : window_(window) {}
  bool AppendLine(std::string_view line) override { return window_.AppendLine(line); }
  void ShowMessage(std::string_view text) override { mizutori::platform::ShowMessageBytes(text); }

 private:
  TfrmBrowse& window_;
};

void Load(TfrmBrowse& window, int selectedIndex, const std::vector<mizutori::HitRecord>& hits,
          const QString& searchBoxText, bool caseSensitive) {
  window.ClearView();
  window.LinesBeforeHit = 0;
  window.HitSelStart = 0;
  window.HitSelLength = 0;

  if (selectedIndex < 0 || static_cast<std::size_t>(selectedIndex) >= hits.size())
    throw std::out_of_range(std::string(mizutori::kListIndexError));
  const mizutori::HitLocation hit =
      mizutori::LocateHit(hits[static_cast<std::size_t>(selectedIndex)]);

  // A text that code page 932 cannot hold may still be there as UTF-8 or
  // EUC-JP.
  const std::optional<mizutori::SearchTextForms> searchText =
      mizutori::SearchTextFormsOf(searchBoxText.toStdString());
  BrowseSink sink(window);
  mizutori::ExcerptSelection selection;
  const bool show =
      mizutori::LoadExcerpt(hit.Path, hit.Line, searchText, caseSensitive, sink, selection);
  window.LinesBeforeHit = selection.LinesBeforeHit;
  window.HitSelStart = selection.HitSelStart;
  window.HitSelLength = selection.HitSelLength;
  if (!show) return;
  // The lines around an EUC-JP hit line are EUC-JP too; a view that could
  // not be made again holds what it could, as for a line not appended.
  window.ShowAroundHitLine(selection.HitLine);

  // The path is shown cut, as everywhere else; it is kept whole only to
  // reach the file. A caption is one line: a newline of a name is shown as
  // its picture.
  const QString caption = mizutori::platform::DecodeFileName(mizutori::ShortText(hit.Path)) +
                          QStringLiteral(":") + searchBoxText;
  window.setWindowTitle(QString::fromStdString(mizutori::CaptionText(caption.toStdString())));
  const QSize screen = mizutori::platform::ScreenSize();
  mizutori::platform::SetOuterGeometry(&window, 0, 0, screen.width() / 2, screen.height() / 2);
  window.show();
  window.raise();
  window.activateWindow();
}

}  // namespace

TfrmBrowse* OpenExcerpt(const BrowseFactory& createOwnedBrowse, int selectedIndex,
                        const std::vector<mizutori::HitRecord>& hits, const QString& searchBoxText,
                        bool caseSensitive) {
  TfrmBrowse* window = nullptr;
  try {
    window = createOwnedBrowse();
  } catch (const std::bad_alloc&) {
    window = nullptr;
  }
  if (!window) {
    mizutori::platform::ShowMessage(QStringLiteral("リソースがたりません。"));
    return nullptr;
  }
  mizutori::platform::RunHandler(
      [&] { Load(*window, selectedIndex, hits, searchBoxText, caseSensitive); });
  if (window->isVisible()) return window;
  // Never shown and never to be: closed, which hands it back to its owner.
  window->close();
  return nullptr;
}
