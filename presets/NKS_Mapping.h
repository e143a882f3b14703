#pragma once
// The mapping from the preset database's tags (categories as group:tag pairs, features,
// characters) to NKS types, sub-types and modes. The tag description fills its one
// NKS_DefaultMapping from the tags database while it loads; the NKS preset converter queries it
// afterwards.
//
// Keys are canonical names: a group's and a tag's own name, never an alias. Rules whose names
// the tag description does not know are dropped without a message; queries for unknown names
// give empty lists.
//
// Threads: written only inside the tag description's load, read afterwards; no lock of its own
// (callers keep the two apart). Never the audio thread.

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace GS_Tags {
class Description;
struct TagGroup;
}  // namespace GS_Tags

class NKS_Mapping {
public:
    using Category = std::pair<std::string, std::string>;  // (category, subcategory)
    using Type = std::pair<std::string, std::string>;      // (type, sub-type); empty sub-type: type alone
    using Names = std::vector<std::string>;

    virtual std::vector<Type> getTypesForCategory(const Category& category, const Names& features,
                                                  const Names& characters, const GS_Tags::Description& tags) const = 0;
    virtual Names getModesForCategory(const Category& category, const Names& features, const Names& characters,
                                      const GS_Tags::Description& tags) const = 0;
    virtual Names getModesForFeature(const std::string& feature, const std::vector<Category>& categories,
                                     const Names& characters, const GS_Tags::Description& tags) const = 0;
    virtual Names getModesForCharacter(const std::string& character, const std::vector<Category>& categories,
                                       const Names& characters, const GS_Tags::Description& tags) const = 0;
    virtual std::vector<Type> getPreDefinedTypes() const = 0;
    virtual Names getPreDefinedModes() const = 0;

    // maptype 0: always, 1: monophonic presets only, 2: the others; any other maptype is dropped.
    virtual void addTypeRule(int maptype, const std::string& category, const std::string& subcategory,
                             const std::string& type, const std::string& subType,
                             const GS_Tags::Description& tags) = 0;
    virtual void addFeatureMode(const std::string& feature, const std::string& mode,
                                const GS_Tags::TagGroup* featuresGroup) = 0;
    virtual void addCharacterMode(const std::string& character, const std::string& mode,
                                  const GS_Tags::TagGroup* characterGroup) = 0;
    virtual void addCategoryMode(const std::string& category, const std::string& subcategory,
                                 const std::string& mode, const GS_Tags::Description& tags) = 0;
    virtual void addPreDefinedType(const std::string& type, const std::string& subType) = 0;
    virtual void addPreDefinedMode(const std::string& mode) = 0;

    virtual ~NKS_Mapping();
};

// The rule tables; lists keep insertion order and repeats.
class NKS_DefaultMapping : public NKS_Mapping {
public:
    std::vector<Type> getTypesForCategory(const Category& category, const Names& features, const Names& characters,
                                          const GS_Tags::Description& tags) const override;
    Names getModesForCategory(const Category& category, const Names& features, const Names& characters,
                              const GS_Tags::Description& tags) const override;
    Names getModesForFeature(const std::string& feature, const std::vector<Category>& categories,
                             const Names& characters, const GS_Tags::Description& tags) const override;
    Names getModesForCharacter(const std::string& character, const std::vector<Category>& categories,
                               const Names& characters, const GS_Tags::Description& tags) const override;
    std::vector<Type> getPreDefinedTypes() const override;
    Names getPreDefinedModes() const override;

    void addTypeRule(int maptype, const std::string& category, const std::string& subcategory,
                     const std::string& type, const std::string& subType, const GS_Tags::Description& tags) override;
    void addFeatureMode(const std::string& feature, const std::string& mode,
                        const GS_Tags::TagGroup* featuresGroup) override;
    void addCharacterMode(const std::string& character, const std::string& mode,
                          const GS_Tags::TagGroup* characterGroup) override;
    void addCategoryMode(const std::string& category, const std::string& subcategory, const std::string& mode,
                         const GS_Tags::Description& tags) override;
    void addPreDefinedType(const std::string& type, const std::string& subType) override;
    void addPreDefinedMode(const std::string& mode) override;

private:
    std::map<Category, std::vector<Type>> typeRulesAlways;
    std::map<Category, std::vector<Type>> typeRulesMono;
    std::map<Category, std::vector<Type>> typeRulesPoly;
    std::map<std::string, Names> featureModes;
    std::map<std::string, Names> characterModes;
    std::map<Category, Names> categoryModes;
    std::vector<Type> preDefinedTypes;
    Names preDefinedModes;
};

// False when `group` is absent or has no tag whose name, else one of whose aliases, is `name`;
// otherwise `name` becomes that tag's own name.
bool NKS_resolveTag(std::string& name, const GS_Tags::TagGroup* group);

// Finds the group named `groupName` (else the first group with it as an alias), makes
// `groupName` its own name and resolves `tagName` in it as NKS_resolveTag does.
bool NKS_resolveCategory(std::string& groupName, std::string& tagName, const GS_Tags::Description& tags);
