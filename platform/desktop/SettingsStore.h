// SPDX-License-Identifier: MIT
// The user's persisted settings: a typed key-value store keeping Booleans, doubles and strings
// apart. A value of another type than the one asked for reads as missing. The JSON file store
// (JsonSettingsStore) is the real one; MemorySettingsStore is its in-memory twin for tests.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>

namespace platform {

using SettingValue = std::variant<bool, double, std::string>;

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    virtual std::optional<SettingValue> value(const std::string& key) const = 0;
    // Writes the value; returns false when it could not be stored (the failure is logged once).
    virtual bool setValue(const std::string& key, const SettingValue& value) = 0;

    bool exists(const std::string& key) const { return value(key).has_value(); }
    std::optional<bool> boolValue(const std::string& key) const { return get<bool>(key); }
    std::optional<double> doubleValue(const std::string& key) const { return get<double>(key); }
    std::optional<std::string> stringValue(const std::string& key) const { return get<std::string>(key); }
    bool setBool(const std::string& key, bool v) { return setValue(key, SettingValue{v}); }
    bool setDouble(const std::string& key, double v) { return setValue(key, SettingValue{v}); }
    bool setString(const std::string& key, const std::string& v) { return setValue(key, SettingValue{v}); }

private:
    template <class T>
    std::optional<T> get(const std::string& key) const {
        auto v = value(key);
        if (!v) return std::nullopt;
        if (const T* p = std::get_if<T>(&*v)) return *p;
        return std::nullopt;
    }
};

class MemorySettingsStore : public SettingsStore {
public:
    std::optional<SettingValue> value(const std::string& key) const override {
        auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }
    bool setValue(const std::string& key, const SettingValue& v) override {
        values_[key] = v;
        ++writes_;
        return true;
    }
    int writes() const { return writes_; }
    const std::map<std::string, SettingValue>& values() const { return values_; }

private:
    std::map<std::string, SettingValue> values_;
    int writes_ = 0;
};

}  // namespace platform
