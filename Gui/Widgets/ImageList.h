#pragma once

#include "reimaging/ImageCatalogue.h"

#include <QString>

#include <functional>
#include <list>
#include <string>

class Controller;
class QCheckBox;
class QComboBox;
class QObject;
template <typename T>
class QFutureWatcher;

// What the re-imaging page, screen and image dialog share about a list of images: how an
// entry looks, which entry a stored name chooses, when a citizenship licence applies, and
// the background scan that fills the list.
namespace Gui::ImageList {

using Images = std::list<tov::imaging::ImageInfo>;
using Watcher = QFutureWatcher<Images>;

// Appends one entry per image: its file as text, its description (cut) or file as tooltip,
// and, with withEdition, its edition identifier as user data.
void Fill(QComboBox* list, const Images& images, bool withEdition);
// The first entry whose trimmed text equals the trimmed name ignoring case; -1 when none.
int IndexOf(const QComboBox* list, const QString& name);
// Enables the citizenship box for the chosen entry's edition: only for a Pro edition, and
// only while a product key is installed.
void UpdateCitizenship(const QComboBox* list, const QCheckBox* installDpk, QCheckBox* citizenship);
// Lists the images of a location on a task of the global pool, never touching a widget
// there. The watcher belongs to owner; deliver runs on owner's thread with the list once
// the task ends, and the watcher then deletes itself. Without a controller the list is empty.
Watcher* Scan(QObject* owner, const Controller* controller, const std::string& path, const std::string& user,
              const std::string& password, std::function<void(Images)> deliver);

} // namespace Gui::ImageList
