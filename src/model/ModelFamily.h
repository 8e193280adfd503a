#pragma once
// What every operation family shares: the model that owns it, and no copies.
namespace volmira {

class BrowserModel;

class ModelFamily {
 public:
  explicit ModelFamily(BrowserModel& model) : model_(model) {}
  ModelFamily(const ModelFamily&) = delete;
  ModelFamily& operator=(const ModelFamily&) = delete;

 protected:
  ~ModelFamily() = default;

  BrowserModel& model_;
};

}  // namespace volmira
