// The library profile's group commit: the changes of a state file saved in
// groups on the save thread while the next group is applied, and the
// responses held until the changes they may tell of are on disk.
#include "library/library_profile.h"

#include "library/rows.h"

namespace ssisim::library {

void LibraryProfile::open_group() {
  if (!group_open_) {
    // While a save runs the library's change is open already: the edits
    // since that save began are its second part (split in start_save).
    if (!save_thread_.busy()) unsaved_from_ = snapshot();
    open_at_ = held_.size();
    open_member_ = members_.size();
    group_open_ = true;
  }
  holding_ = true;
}

void LibraryProfile::join_group(const Request& r, ResponseList& out) {
  open_group();
  hold(r.message_id, out);
}

void LibraryProfile::hold_change(const Request& r, ResponseList& responses) {
  ++members_added_;
  members_.push_back(
      GroupMember{held_.size(), Deferred{r.message_id, make_status_final(r, STATUS_DATABASE_ERROR, TYPE_NONE)}});
  hold(r.message_id, responses, true);
}

void LibraryProfile::hold_read(const Request& r, ResponseList& out, std::size_t answer_from) {
  if (out.size() <= answer_from) {
    hold(r.message_id, out);
    return;
  }
  for (std::size_t i = 0; i < answer_from; ++i) held_.push_back(Held{Deferred{r.message_id, std::move(out[i])}});
  out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(answer_from));
  hold_change(r, out);
}

void LibraryProfile::hold(MESSAGE_ID message_id, ResponseList& out, bool of_group) {
  for (Response& response : out) held_.push_back(Held{Deferred{message_id, std::move(response)}, of_group});
  out.clear();
}

void LibraryProfile::start_save() {
  group_open_ = false;
  std::vector<Row> rows = changed_rows(model_);
  if (rows.empty()) {
    saved();  // nothing to write: as good as saved
    return;
  }
  // The edits from now on are the next group's, on top of these.
  open_from_ = Snapshot{locks_.waits(), ready_.size()};
  model_.split_change();
  save_thread_.begin(std::move(rows));
}

void LibraryProfile::collect_save() {
  if (std::optional<SaveThread::Result> result = save_thread_.collect()) finish_save(*result);
}

void LibraryProfile::finish_save(const SaveThread::Result& result) {
  store_broken_ = result.broken;
  saved_generation_ = result.generation;
  if (result.ok) {
    saved();
  } else {
    not_saved(result.error);
  }
}

void LibraryProfile::saved() {
  if (!group_open_) {
    model_.close_change();
    release(held_.size(), members_.size());
    holding_ = false;
    return;
  }
  // What was held before the open group began leaves; the open group is
  // all that is unsaved now, and its save starts at once.
  model_.keep_first_part();
  unsaved_from_ = std::move(open_from_);
  release(open_at_, open_member_);
  open_at_ = open_member_ = 0;
  start_save();
}

void LibraryProfile::not_saved(const std::string& error) {
  // The group that failed and the one applied on top of it are undone.
  group_open_ = false;
  undo_unsaved(unsaved_from_, error);
  unsaved_from_ = Snapshot{};
  open_from_ = Snapshot{};
  // Each answer made from them gives way to the database error; the rest
  // (acknowledgements, what came before) leaves as it was.
  std::vector<Held> kept;
  auto member = members_.begin();
  for (std::size_t i = 0; i <= held_.size(); ++i) {
    for (; member != members_.end() && member->at == i; ++member) kept.push_back(Held{std::move(member->refusal)});
    if (i < held_.size() && !held_[i].of_group) kept.push_back(std::move(held_[i]));
  }
  held_ = std::move(kept);
  release(held_.size(), members_.size());
  holding_ = false;
}

void LibraryProfile::release(std::size_t end, std::size_t members) {
  for (std::size_t i = 0; i < end; ++i) released_.push_back(std::move(held_[i].answer));
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(end));
  members_.erase(members_.begin(), members_.begin() + static_cast<std::ptrdiff_t>(members));
  for (GroupMember& m : members_) m.at -= end;
}

void LibraryProfile::settle() {
  if (save_thread_.busy() || group_open_) ++settles_;
  while (save_thread_.busy() || group_open_) {
    if (save_thread_.busy()) {
      finish_save(save_thread_.wait());
    } else {
      start_save();
    }
  }
}

void LibraryProfile::end_turn() {
  turn_open_ = false;
  collect_save();
  if (group_open_ && !save_thread_.busy()) start_save();
}

}  // namespace ssisim::library
