// Build step: reduces the HTML data of @vscode/web-custom-data to what completion needs (element
// names, void elements, attribute names with their value set, the value sets), as compact JSON.
// Usage: node compact-html-data.js <browsers.html-data.json> <output.json>
'use strict';
const fs = require('fs');
const [input, output] = process.argv.slice(2);
const data = JSON.parse(fs.readFileSync(input, 'utf8'));

// "name" or "name=set"; the same attribute listed twice is kept once.
function attributes(list) {
    const seen = new Set();
    const out = [];
    for (const a of list || []) {
        if (seen.has(a.name)) continue;
        seen.add(a.name);
        out.push(a.valueSet ? `${a.name}=${a.valueSet}` : a.name);
    }
    return out;
}

const compact = {
    elements: data.tags.map(t => [t.name, t.void ? 1 : 0, attributes(t.attributes)]),
    global: attributes(data.globalAttributes),
    valueSets: Object.fromEntries(data.valueSets.map(s => [s.name, [...new Set(s.values.map(v => v.name))]])),
};
fs.writeFileSync(output, JSON.stringify(compact));
